// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct llama_context;
struct ggml_threadpool;

namespace vantrel {

class LlamaModel;

/**
 * One llama.cpp context (key-value cache and compute buffers) of a model, for one generation at a time. Its
 * model must outlive it. Not thread-safe: one thread uses it at a time.
 */
class LlamaContext {
public:
    /// How tokens are chosen. A temperature of 0 picks the most likely token.
    struct Sampling {
        float temperature = 0.3f;
        float topP = 1.0f;
        int topK = 0; ///< 0: off
        float minP = 0.0f;
        std::optional<uint32_t> seed; ///< none: a random seed
        std::string grammar;          ///< GBNF with a "root" rule that holds the output; empty: free text
    };
    enum class Stop {
        endOfGeneration, ///< the model ended its turn
        contextFull,     ///< the context's last token was used
        cancelled,
    };
    struct Outcome {
        std::string text; ///< complete UTF-8 (a character split at a stop is dropped)
        Stop stop = Stop::endOfGeneration;
        int promptTokens = 0;
        int reusedPromptTokens = 0; ///< leading prompt tokens kept in the cache from the previous generation
        int generatedTokens = 0;
    };

    ~LlamaContext();
    LlamaContext(const LlamaContext&) = delete;
    LlamaContext& operator=(const LlamaContext&) = delete;

    /// A context of `contextTokens` tokens at 16-bit precision, computing on `threads` threads. The threads
    /// are its own and live as long as it does (idle between generations), so no token waits for them to be
    /// started and joined.
    static Result<std::unique_ptr<LlamaContext>> create(const LlamaModel& model, int contextTokens, int threads);

    int contextTokens() const { return m_contextTokens; }
    /// The threads a generation uses unless told otherwise: one per physical core this process may run on.
    static int defaultThreads();

    static constexpr int nonTextRun = 16;
    /// The model writes no text, only padding: its weights are damaged.
    static Error damagedModelError();

    /**
     * Keeps the cache of the previous generation up to where it and `prompt` first differ (turns of one
     * session share their instructions, so later turns read only what is new), reads the rest of `prompt`,
     * then samples one token after another until the model ends its turn, the context is full or `cancelled`
     * is set (checked before every token and inside each decode). `onText` gets each new stretch of complete UTF-8 text
     * as it is produced (held-back bytes of a split character come with the next piece). `onProgress` is called after
     * each step of the prompt read (at most one physical batch, a few hundred tokens) and after each token written,
     * so a caller can tell slow work from stuck work. Fails when the prompt does not fit or a decode fails, and with
     * damagedModelError() after `nonTextRun` tokens in a row that stand for no text (padding and the like: what
     * damaged weights produce, without end).
     */
    Result<Outcome> generate(const std::vector<int32_t>& prompt, const Sampling& sampling,
                             const std::function<void(const std::string&)>& onText, const std::atomic_bool* cancelled,
                             const std::function<void()>& onProgress = {});

private:
    struct ThreadpoolFree {
        void operator()(ggml_threadpool* threadpool) const;
    };
    using ThreadpoolPtr = std::unique_ptr<ggml_threadpool, ThreadpoolFree>;

    LlamaContext(const LlamaModel& model, llama_context* context, ThreadpoolPtr threadpool, int contextTokens);
    /// Drops the cache after the longest stretch shared with `prompt` (never all of it: the last prompt token
    /// is read again to give the logits to sample from); returns how many tokens were kept.
    int keepSharedPrefix(const std::vector<int32_t>& prompt);
    Result<bool> decode(int32_t* tokens, int count);

    const LlamaModel& m_model;
    ThreadpoolPtr m_threadpool; // outlives m_context, which computes on it
    llama_context* m_context;
    int m_contextTokens;
    std::vector<int32_t> m_cached; ///< the tokens the cache holds, position by position
    const std::atomic_bool* m_abort = nullptr;
};

} // namespace vantrel
