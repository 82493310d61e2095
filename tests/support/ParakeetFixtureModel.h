// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vantrel::test {

/**
 * Writes a random-weight Parakeet TDT model in the recogniser's ggml file format, so tests and benchmarks run
 * the real engine without downloadable weights. The text it produces is meaningless, but it emits tokens:
 * the joint network's output bias favours a few word-start and continuation tokens over the blank.
 */
class ParakeetFixtureModel {
public:
    struct Dimensions {
        int32_t vocabulary = 0; ///< without the blank
        int32_t audioContext = 0;
        int32_t audioState = 0;
        int32_t audioHeads = 0;
        int32_t audioLayers = 0;
        int32_t subsamplingChannels = 0;
        int32_t predictionSize = 0;
        int32_t predictionLayers = 0;
        bool halfPrecision = false; ///< the large matrices as 16-bit floats
    };

    /// A model small enough to load and run in well under a second.
    static Dimensions tiny();
    /// The dimensions of Parakeet TDT 0.6B v2 (about 1.2 GB in half precision).
    static Dimensions standard();

    /// The vocabulary the fixture writes, in token order ("▁" marks a word start).
    static QStringList vocabulary(int32_t size);

    /// Writes the model to `path`; false when the file cannot be written.
    static bool write(const QString& path, const Dimensions& dimensions, uint32_t seed = 7);
};

} // namespace vantrel::test
