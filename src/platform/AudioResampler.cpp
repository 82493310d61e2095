// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <limits>

namespace vantrel {

// Holds one libswresample context that turns mono float samples from one rate into another.
// create() hands out an instance only once its context is initialised; convert() and flush() both
// go through output(), which sizes a buffer, converts and trims. The context carries filter state
// between calls, so chunks go in stream order with flush() last.
void AudioResampler::ContextFree::operator()(SwrContext* context) const { swr_free(&context); }

std::unique_ptr<AudioResampler> AudioResampler::create(int inputRate, int outputRate) {
    if (inputRate <= 0 || outputRate <= 0)
        return nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, outputRate, &mono, AV_SAMPLE_FMT_FLT, inputRate, 0,
                            nullptr) < 0 ||
        swr_init(context) < 0) {
        // The context may already be allocated when swr_init fails; swr_free also accepts a null
        // one.
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioResampler>(new AudioResampler(context, inputRate));
}

AudioResampler::AudioResampler(SwrContext* context, int inputRate) : m_context(context), m_inputRate(inputRate) {}

AudioResampler::~AudioResampler() = default;

std::vector<float> AudioResampler::convert(const float* samples, size_t count) {
    // The cap keeps the cast to int in range; a larger chunk yields nothing and never enters the
    // filter.
    if (count == 0 || count > size_t(std::numeric_limits<int>::max() / 4))
        return {};
    const auto* input = reinterpret_cast<const uint8_t*>(samples);
    return output(&input, int(count));
}

std::vector<float> AudioResampler::flush() { return output(nullptr, 0); }

std::vector<float> AudioResampler::output(const uint8_t** input, int count) {
    // An upper bound that counts samples still buffered in the context, hence the trim after
    // converting.
    const int capacity = swr_get_out_samples(m_context.get(), count);
    if (capacity <= 0)
        return {};
    std::vector<float> out(static_cast<size_t>(capacity));
    auto* into = reinterpret_cast<uint8_t*>(out.data());
    const int written = swr_convert(m_context.get(), &into, capacity, input, count);
    out.resize(written > 0 ? size_t(written) : 0);
    return out;
}

} // namespace vantrel
