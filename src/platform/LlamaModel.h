// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct llama_model;
struct llama_vocab;

namespace vantrel {

class LlamaContext;

/**
 * One loaded GGUF language model (weights, tokenizer and chat template) on the CPU through llama.cpp, shared
 * by every context made from it. A holder keeps the weights alive after the loader dropped them. Besides the
 * weights it keeps the contexts that are not in use, so that the next generation skips their allocation;
 * freeIdleContexts() gives that memory back. Thread-safe.
 */
class LlamaModel {
public:
    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    /// What a model file asks of memory: its weights (as large as the file) and the key-value cache of one
    /// context.
    struct MemoryNeed {
        uint64_t weightBytes = 0;
        uint64_t cacheBytes = 0;
    };
    /// The memory of the GGUF file at `path` with a context of `contextTokens`, from its header alone (read
    /// in well under a second, nothing loaded). Fails when the header cannot be read or lacks the figures.
    static Result<MemoryNeed> memoryNeed(const QString& path, int contextTokens);

    /// Loads the GGUF file at `path`. Blocking; `cancelled` stops the load (Error::cancelled()). A model
    /// without a chat template fails: the prompts are built with it.
    static Result<std::shared_ptr<const LlamaModel>> load(const QString& path,
                                                          const std::atomic_bool* cancelled = nullptr);

    /// The prompt of one turn (instructions as the system message, then the user's message), ending where the
    /// assistant's reply begins.
    Result<std::string> chatPrompt(const QString& instructions, const QString& user) const;
    /// Tokens of `text`, special tokens of the template recognised.
    std::vector<int32_t> tokenize(const std::string& text) const;
    /// The bytes of one token (a piece of UTF-8, possibly split mid-character).
    std::string piece(int32_t token) const;
    /// An end-of-generation token of the vocabulary, or "<|im_end|>".
    bool endsGeneration(int32_t token) const;
    /// False for a token that stands for no text: padding and other added tokens, unused, unknown or control
    /// tokens. A sound model writes with the others; damaged weights make it pick these one after another.
    bool isText(int32_t token) const;

    /// Bytes of the key-value cache for `contextTokens` tokens at 16-bit precision.
    uint64_t kvCacheBytes(int contextTokens) const;
    uint64_t weightBytes() const;

    /// A context of `contextTokens` tokens: an idle one of that size when there is one, else a new one. The
    /// caller keeps this model alive while it uses the context.
    Result<std::unique_ptr<LlamaContext>> takeContext(int contextTokens, int threads) const;
    /// Keeps a context for the next generation (one per size).
    void returnContext(std::unique_ptr<LlamaContext> context) const;
    /// Frees the contexts not in use; returns how many.
    int freeIdleContexts() const;
    int idleContexts() const;

    llama_model* handle() const { return m_model; }
    const llama_vocab* vocab() const { return m_vocab; }

private:
    LlamaModel(llama_model* model, std::string chatTemplate);

    llama_model* m_model;
    const llama_vocab* m_vocab;
    std::string m_chatTemplate;
    int32_t m_imEnd = -1;
    mutable QMutex m_mutex;
    mutable std::vector<std::unique_ptr<LlamaContext>> m_idle; // guarded by m_mutex
};

} // namespace vantrel
