// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

namespace vantrel::test {

/**
 * Writes a random-weight qwen3 language model as GGUF, with the real Qwen2 vocabulary (the vocabulary-only
 * GGUF of the llama.cpp source) and a ChatML chat template, so that loading, the template, decoding and
 * sampling run for real without downloadable weights. Its text is meaningless.
 *
 * The token embeddings share one large direction, so the last hidden state points roughly the same way at
 * every step; `endOfTurnLogit` puts "<|im_end|>" along it, which makes the model end its turn with a chance
 * that grows with the value (0: only by luck; 10 at temperature 1: after a few tokens; at temperature 0
 * and 10 or more: at once).
 */
class QwenFixtureModel {
public:
    struct Dimensions {
        int32_t embedding = 64;
        int32_t layers = 2;
        int32_t heads = 4;
        int32_t kvHeads = 2;
        int32_t headSize = 16;
        int32_t feedForward = 128;
        float endOfTurnLogit = 0.0f;
        bool chatTemplate = true;
        /// Spread of the layers' random weights. The default keeps replies close to a function of the last
        /// token; a large one makes every earlier token count.
        float layerSpread = 0.02f;
        /// Every weight of the layers NaN, the header and vocabulary intact: a file damaged inside, which
        /// loads as well as a sound one.
        bool nanLayers = false;
    };

    /// The tiny model of the tests: loads and generates in well under a second.
    static Dimensions tiny() { return {}; }
    /// The shape of Qwen3 4B (36 layers, 2,560 wide, 8 key-value heads of 128), quantised as Q4_K_M mixes
    /// it (Q6_K for the embeddings and half the value and down projections, Q4_K elsewhere): ~2.5 GB.
    static Dimensions qwen3FourB();

    /// The vocabulary-only Qwen2 GGUF of the llama.cpp source in the engine cache.
    static QString vocabularyPath();

    /// Writes the model to `path` (tensors streamed, so a large one never sits in memory whole); false when
    /// the vocabulary cannot be read or the file cannot be written. Large shapes are quantised as above.
    static bool write(const QString& path, const Dimensions& dimensions, uint32_t seed = 7);
};

} // namespace vantrel::test
