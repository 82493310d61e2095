// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "platform/ParakeetModel.h"
#include "platform/RecognitionResult.h"

#include <atomic>
#include <memory>
#include <vector>

struct parakeet_state;

namespace vantrel {

/**
 * Batch recognition of 16 kHz mono samples with one model. Owns its decoder state: one recogniser serves
 * one thread at a time; make one per concurrent job. Long audio is recognised in overlapping passes that fit
 * the encoder, joined on one time line by the tokens' frames (TokenSplit).
 */
class ParakeetRecognizer {
public:
    static constexpr int sampleRate = 16000;

    /// The CPU threads the engine (ggml) uses for a full-size model: the machine's cores, at most four.
    static int fullModelThreads();

    /// Fails when the engine cannot allocate a decoder state for the model.
    static Result<std::unique_ptr<ParakeetRecognizer>> create(std::shared_ptr<const ParakeetModel> model);
    ~ParakeetRecognizer();
    ParakeetRecognizer(const ParakeetRecognizer&) = delete;
    ParakeetRecognizer& operator=(const ParakeetRecognizer&) = delete;

    /**
     * Recognises `samples` from a fresh decoder state. `abort` (may be null) stops the engine between
     * computations: the result is then Error::cancelled().
     */
    Result<RecognitionResult> recognize(const std::vector<float>& samples, const std::atomic_bool* abort = nullptr);

private:
    ParakeetRecognizer(std::shared_ptr<const ParakeetModel> model, parakeet_state* state)
        : m_model(std::move(model)), m_state(state) {}

    Result<void> recognizePass(const float* samples, int count, double offset, const std::atomic_bool* abort,
                               std::vector<TokenTiming>& tokens);

    std::shared_ptr<const ParakeetModel> m_model;
    parakeet_state* m_state;
};

/// The text of token pieces: each word-start marker becomes a space, without a leading one.
QString textOfTokens(const std::vector<TokenTiming>& tokens);
/// Mean token probability, 0 for no tokens.
float meanConfidence(const std::vector<TokenTiming>& tokens);

} // namespace vantrel
