// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace vantrel::test {

/// Synthetic speech from espeak-ng, for tests that need real voices without recordings.
class SpeechSamples {
public:
    static constexpr int sampleRate = 16000;

    /// Speaks `text` with the espeak-ng `voice` into a WAV file at `path`; false when espeak-ng fails.
    static bool writeWav(const QString& path, const QString& text, const QString& voice = QStringLiteral("en"));

    /// Writes `seconds` of digital silence as a 16 kHz 16-bit mono WAV file.
    static bool writeSilenceWav(const QString& path, double seconds);

    /// The same speech as mono samples at 16 kHz; empty when espeak-ng fails.
    static std::vector<float> speak(const QString& text, const QString& voice = QStringLiteral("en"));

    /// Reads espeak-ng's own output: 16-bit PCM mono WAV, resampled to 16 kHz. Empty on anything else.
    static std::vector<float> readWav(const QString& path);
};

} // namespace vantrel::test
