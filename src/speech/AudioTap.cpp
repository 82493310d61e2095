// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioTap.h"

#include "platform/AudioResampler.h"
#include "speech/AudioConversion.h"

namespace vantrel {

// Gathers incoming blocks of any size and passes them on in buffers of fixed length. write()
// appends to the pending bytes, cuts off whole buffers, converts them and calls the handler on the
// caller's thread before it returns.
AudioTap::AudioTap(const QAudioFormat& format, BufferHandler onBuffer)
    : m_format(format), m_bufferBytes(format.bytesForFrames(AudioConversion::tapBufferFrames)),
      m_onBuffer(std::move(onBuffer)) {
    if (!AudioConversion::passesThrough(format.sampleRate()))
        m_resampler = AudioResampler::create(format.sampleRate(), int(AudioConversion::targetSampleRate));
}

AudioTap::~AudioTap() = default;

void AudioTap::write(const QByteArray& block) {
    // A format without a valid frame size gives 0 bytes here, and the loop below would then never
    // advance.
    if (m_bufferBytes <= 0)
        return;
    m_pending.append(block);
    qsizetype offset = 0;
    for (; m_pending.size() - offset >= m_bufferBytes; offset += m_bufferBytes) {
        std::vector<float> samples = toRecogniserSamples(m_pending.sliced(offset, m_bufferBytes));
        if (samples.empty())
            continue;
        const float level = AudioConversion::level(samples);
        m_onBuffer(level, std::move(samples));
    }
    // Removed once after the loop: with 8,192-byte buffers, 20,000 pending bytes give two buffers
    // and leave 3,616.
    m_pending.remove(0, offset);
}

std::vector<float> AudioTap::toRecogniserSamples(const QByteArray& buffer) {
    const int rate = m_format.sampleRate();
    std::vector<float> mono = AudioConversion::mixToMono(buffer, m_format);
    if (mono.empty() || rate <= 0)
        return {};
    if (AudioConversion::passesThrough(rate))
        return mono;
    return m_resampler ? m_resampler->convert(mono.data(), mono.size()) : std::vector<float>();
}

} // namespace vantrel
