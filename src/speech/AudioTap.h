// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <functional>
#include <vector>

namespace vantrel {

/**
 * Cuts the input's interleaved data into buffers of 4,096 frames and turns each into 16 kHz mono samples and a
 * level. Buffers that give no samples are dropped, level included; an incomplete buffer waits for more data.
 * Runs on the audio input's thread; one tap per recording.
 */
class AudioTap {
public:
    using BufferHandler = std::function<void(float level, std::vector<float> samples)>;

    AudioTap(const QAudioFormat& format, BufferHandler onBuffer);

    void write(const QByteArray& block);

private:
    QAudioFormat m_format;
    qsizetype m_bufferBytes;
    QByteArray m_pending;
    BufferHandler m_onBuffer;
};

} // namespace vantrel
