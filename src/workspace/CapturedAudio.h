// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace vantrel {

/**
 * The samples of one recording kept for speaker attribution after the stop (16 kHz mono floats), up to a
 * bound: past it the samples are released and the recording counts as too long, so a long consultation
 * never grows memory without limit. Diarising only a prefix would leave the rest unattributed, so nothing is
 * kept once the bound is crossed.
 */
class CapturedAudio {
public:
    static constexpr int sampleRate = 16000;
    /// 30 minutes at 16 kHz: about 110 MiB of floats, diarised in seconds with about 30 MiB more for the
    /// diariser's frames and window distances (bench/BenchDiarization).
    static constexpr qsizetype defaultLimitSamples = qsizetype(sampleRate) * 60 * 30;

    explicit CapturedAudio(qsizetype limitSamples = defaultLimitSamples) : m_limit(limitSamples) {}

    /// Keeps `samples` unless the bound was crossed; crossing it releases everything kept.
    void append(const std::vector<float>& samples);
    /// Hands over the kept samples and empties the buffer (its storage released); the overflow mark stays.
    std::vector<float> take();
    /// Empties the buffer and clears the overflow mark, for the next recording.
    void reset();

    bool isEmpty() const { return m_samples.empty(); }
    qsizetype size() const { return qsizetype(m_samples.size()); }
    /// The recording outgrew the bound; nothing is kept for it.
    bool overflowed() const { return m_overflowed; }
    /// The bound in whole minutes, for the clinician's message.
    int limitMinutes() const { return int(m_limit / (qsizetype(sampleRate) * 60)); }

private:
    qsizetype m_limit;
    std::vector<float> m_samples;
    bool m_overflowed = false;
};

} // namespace vantrel
