// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioTap.h"

#include "speech/AudioConversion.h"

namespace vantrel {

AudioTap::AudioTap(const QAudioFormat& format, BufferHandler onBuffer)
    : m_format(format), m_bufferBytes(format.bytesForFrames(AudioConversion::tapBufferFrames)),
      m_onBuffer(std::move(onBuffer)) {}

void AudioTap::write(const QByteArray& block) {
    if (m_bufferBytes <= 0)
        return;
    m_pending.append(block);
    qsizetype offset = 0;
    for (; m_pending.size() - offset >= m_bufferBytes; offset += m_bufferBytes) {
        std::vector<float> samples =
            AudioConversion::toRecogniserSamples(m_pending.sliced(offset, m_bufferBytes), m_format);
        if (samples.empty())
            continue;
        const float level = AudioConversion::level(samples);
        m_onBuffer(level, std::move(samples));
    }
    m_pending.remove(0, offset);
}

} // namespace vantrel
