// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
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
    /// Writes 16 kHz mono samples (clipped to [-1, 1]) as a 16-bit WAV file.
    static bool writeSamplesWav(const QString& path, const std::vector<float>& samples);

    /// The same speech as mono samples at 16 kHz; empty when espeak-ng fails.
    static std::vector<float> speak(const QString& text, const QString& voice = QStringLiteral("en"));

    /// Reads espeak-ng's own output: 16-bit PCM mono WAV, resampled to 16 kHz. Empty on anything else.
    static std::vector<float> readWav(const QString& path);

    /// A conversation of known turns: the lines spoken in turn by the voices, half a second apart.
    struct Dialogue {
        std::vector<float> audio;
        QList<std::pair<double, double>> turns; ///< start and end of each line, in seconds
    };
    static Dialogue dialogue(const QStringList& lines, const QStringList& voices);
};

} // namespace vantrel::test
