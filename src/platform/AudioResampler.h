// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace vantrel {

/**
 * Converts one stream of mono float samples to another rate with FFmpeg's resampler (band-limited, so
 * downsampling does not fold high frequencies into speech). The filter state is kept between calls: chunks
 * converted one after another join without a seam, and the output keeps pace with the input.
 *
 * One stream per instance; not thread-safe.
 */
class AudioResampler {
public:
    /// Nothing when a rate is not positive or the resampler cannot be set up.
    static std::unique_ptr<AudioResampler> create(int inputRate, int outputRate);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    int inputRate() const { return m_inputRate; }

    /// The output for `count` more input samples; the filter holds back a few samples until flush().
    std::vector<float> convert(const float* samples, size_t count);
    /// The held-back output at the end of the stream.
    std::vector<float> flush();

private:
    AudioResampler(SwrContext* context, int inputRate);
    /// Converts `count` samples at `input` (none: flushes) into as much output as is ready.
    std::vector<float> output(const uint8_t** input, int count);

    struct ContextFree {
        void operator()(SwrContext* context) const;
    };
    std::unique_ptr<SwrContext, ContextFree> m_context;
    int m_inputRate;
};

} // namespace vantrel
