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
    /// How the large matrices are stored.
    enum class Precision { single, half, eightBit };

    struct Dimensions {
        int32_t vocabulary = 0; ///< without the blank
        int32_t audioContext = 0;
        int32_t audioState = 0;
        int32_t audioHeads = 0;
        int32_t audioLayers = 0;
        int32_t subsamplingChannels = 0;
        int32_t predictionSize = 0;
        int32_t predictionLayers = 0;
        Precision precision = Precision::single;
        /// The prediction network (the tokens so far) picks each next piece, so words of one to several pieces
        /// follow each other, one piece every three frames; otherwise the audio alone picks, which on a deep
        /// random encoder repeats one piece.
        bool predictionPicksPieces = false;
    };

    /// A model small enough to load and run in well under a second.
    static Dimensions tiny();
    /// The dimensions of Parakeet TDT 0.6B v3 in its published 8-bit form (about 670 MB).
    static Dimensions standard();
    /// The tiny model with v3's vocabulary of 8,192 pieces and 8-bit matrices, as the published file has.
    static Dimensions tinyWithV3Vocabulary();

    /// The vocabulary the fixture writes, in token order ("▁" marks a word start).
    static QStringList vocabulary(int32_t size);

    /// Writes the model to `path`; false when the file cannot be written.
    static bool write(const QString& path, const Dimensions& dimensions, uint32_t seed = 7);
};

} // namespace vantrel::test
