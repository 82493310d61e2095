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

    /// The CPU threads the engine (ggml) uses for a full-size model: computeThreads(), at most four.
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

    /**
     * Recognition of a recording handed over in pieces as it is decoded. A pass runs as soon as more than a
     * pass's audio is waiting, and audio before the next pass is let go, so about one pass of samples is held
     * however long the recording; the tokens are those recognize() gives for the whole.
     */
    class InPieces {
    public:
        explicit InPieces(ParakeetRecognizer& recognizer) : m_recognizer(recognizer) {}
        Result<void> append(const float* samples, size_t count, const std::atomic_bool* abort = nullptr);
        Result<RecognitionResult> finish(const std::atomic_bool* abort = nullptr);
        /// Seconds of audio from the start that the passes so far have recognised.
        double recognizedSeconds() const { return double(m_waitingStart) / sampleRate; }

    private:
        ParakeetRecognizer& m_recognizer;
        std::vector<float> m_waiting; ///< samples from m_waitingStart on
        size_t m_waitingStart = 0;
        struct Cursor {
            size_t nextPass = 0; ///< sample where the next pass starts
            double from = 0;     ///< tokens before this time were kept from earlier passes
            std::vector<TokenTiming> tokens;
        } m_cursor;
        friend class ParakeetRecognizer;
    };

private:
    ParakeetRecognizer(std::shared_ptr<const ParakeetModel> model, parakeet_state* state)
        : m_model(std::move(model)), m_state(state) {}

    Result<void> recognizePass(const float* samples, int count, double offset, const std::atomic_bool* abort,
                               std::vector<TokenTiming>& tokens);
    /// Runs the passes that the samples `data` (sample `dataStart` to `dataEnd` of the recording) allow; until
    /// `final` a pass that might be the last waits for more audio.
    Result<void> runPasses(InPieces::Cursor& cursor, const float* data, size_t dataStart, size_t dataEnd, bool final,
                           const std::atomic_bool* abort);
    static RecognitionResult resultOf(InPieces::Cursor&& cursor, size_t sampleCount);

    std::shared_ptr<const ParakeetModel> m_model;
    parakeet_state* m_state;
};

/// The text of token pieces: each word-start marker becomes a space, without a leading one.
QString textOfTokens(const std::vector<TokenTiming>& tokens);
/// Mean token probability, 0 for no tokens.
float meanConfidence(const std::vector<TokenTiming>& tokens);

} // namespace vantrel
