// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class AudioResampler;

/**
 * Cuts the input's interleaved data into buffers of 4,096 frames and turns each into 16 kHz mono samples and a
 * level. A rate within 1 % of 16 kHz is taken as it is; any other is resampled as one stream, so buffers join
 * without a seam. Buffers that give no samples are dropped, level included (an unreadable sample format, a
 * rate that is not positive); an incomplete buffer waits for more data.
 * Runs on the audio input's thread; one tap per recording.
 */
class AudioTap {
public:
    using BufferHandler = std::function<void(float level, std::vector<float> samples)>;

    AudioTap(const QAudioFormat& format, BufferHandler onBuffer);
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    void write(const QByteArray& block);

private:
    std::vector<float> toRecogniserSamples(const QByteArray& buffer);

    QAudioFormat m_format;
    qsizetype m_bufferBytes;
    QByteArray m_pending;
    std::unique_ptr<AudioResampler> m_resampler; ///< none when the rate passes through or is not positive
    BufferHandler m_onBuffer;
};

} // namespace vantrel
