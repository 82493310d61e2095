// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LlamaContext.h"

#include "core/Utf8Assembler.h"
#include "platform/ComputeThreads.h"
#include "platform/LlamaModel.h"

#include <algorithm>
#include <ggml-cpu.h>
#include <llama.h>

namespace vantrel {

namespace {

// Generates text token by token on one llama.cpp context and keeps its key-value cache for the
// next prompt. create() starts a paused threadpool, makes the context and ties the two together.
// generate() builds a sampler chain, lets keepSharedPrefix() cut the cache back to what the new
// prompt shares with it, reads the rest through decode(), then alternates sampling and decoding
// until a stop. m_cached mirrors the tokens in the llama.cpp cache, so both must change together.
// m_abort points at the caller's cancel flag only while generate() runs.
struct SamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerFree>;

Result<SamplerPtr> makeSampler(const llama_vocab* vocab, const LlamaContext::Sampling& sampling) {
    SamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The grammar comes first so that the later filters choose among tokens it permits. After
    // top-k it could find that none of the few tokens left is allowed.
    if (!sampling.grammar.empty()) {
        llama_sampler* grammar = llama_sampler_init_grammar(vocab, sampling.grammar.c_str(), "root");
        if (!grammar)
            return Error::failure(QStringLiteral("The reply format could not be prepared."),
                                  QStringLiteral("the grammar does not parse"));
        // The chain takes ownership of each sampler added to it, so freeing the chain frees them
        // all.
        llama_sampler_chain_add(chain.get(), grammar);
    }
    // Greedy choice ends the chain here: the cut-offs and the seed have no effect at temperature
    // 0, and dividing by it is avoided.
    if (sampling.temperature <= 0.0f) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
        return chain;
    }
    if (sampling.topK > 0)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(sampling.topK));
    // The last argument keeps at least one candidate, however small topP is, so there is still a
    // token to draw.
    if (sampling.topP < 1.0f)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(sampling.topP, 1));
    if (sampling.minP > 0.0f)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_min_p(sampling.minP, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(sampling.temperature));
    // The chain must end in a sampler that picks a token; the ones before it only narrow or
    // rescale the candidates.
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(sampling.seed.value_or(LLAMA_DEFAULT_SEED)));
    return chain;
}

Error decodeFailure(int32_t status) {
    return Error::failure(QStringLiteral("The local model stopped with an error."),
                          QStringLiteral("llama_decode returned %1").arg(status));
}

// The status llama_decode gives when the abort callback stopped it. decode() reports it as
// cancellation, not as a failure.
constexpr int32_t decodeAborted = 2;

} // namespace

void LlamaContext::ThreadpoolFree::operator()(ggml_threadpool* threadpool) const { ggml_threadpool_free(threadpool); }

LlamaContext::LlamaContext(const LlamaModel& model, llama_context* context, ThreadpoolPtr threadpool, int contextTokens)
    : m_model(model), m_threadpool(std::move(threadpool)), m_context(context), m_contextTokens(contextTokens) {
    // llama.cpp calls this during computation, and true stops the graph, so a cancel takes effect
    // within a long decode. It holds `this`, so the object must stay at its address; create() puts
    // it on the heap and copying is deleted.
    llama_set_abort_callback(
        m_context,
        [](void* self) {
            const std::atomic_bool* abort = static_cast<LlamaContext*>(self)->m_abort;
            return abort && abort->load();
        },
        this);
}

// The body runs before the members are destroyed, so the context is gone before the threadpool it
// computes on.
LlamaContext::~LlamaContext() { llama_free(m_context); }

int LlamaContext::defaultThreads() { return computeThreads(); }

Result<std::unique_ptr<LlamaContext>> LlamaContext::create(const LlamaModel& model, int contextTokens, int threads) {
    llama_context_params params = llama_context_default_params();
    params.n_ctx = uint32_t(contextTokens);
    // The most tokens one decode call may take: 2048 for a context of 8192, but 1000 for a context
    // of 1000.
    params.n_batch = uint32_t(std::min(contextTokens, 2048));
    params.n_threads = threads;
    params.n_threads_batch = threads;
    params.no_perf = true;
    // Without a threadpool of its own, ggml starts and joins its worker threads for every graph, that is for
    // every generated token. Paused, the workers sleep until the first graph wakes them.
    ggml_threadpool_params poolParams = ggml_threadpool_params_default(threads);
    poolParams.paused = true;
    ThreadpoolPtr threadpool(ggml_threadpool_new(&poolParams));
    if (!threadpool)
        return Error::failure(QStringLiteral("The local model's threads could not be started."),
                              QStringLiteral("ggml_threadpool_new failed for %1 threads").arg(threads));
    llama_context* context = llama_init_from_model(model.handle(), params);
    if (!context)
        return Error::failure(QStringLiteral("There is not enough memory for the local model's context."),
                              QStringLiteral("llama_init_from_model failed for %1 tokens").arg(contextTokens));
    // The same pool serves both single-token steps and prompt batches. If making the context
    // failed above, the unique pointer has already freed the pool.
    llama_attach_threadpool(context, threadpool.get(), threadpool.get());
    return std::unique_ptr<LlamaContext>(new LlamaContext(model, context, std::move(threadpool), contextTokens));
}

Result<LlamaContext::Outcome> LlamaContext::generate(const std::vector<int32_t>& prompt, const Sampling& sampling,
                                                     const std::function<void(const std::string&)>& onText,
                                                     const std::atomic_bool* cancelled,
                                                     const std::function<void()>& onProgress) {
    auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    Outcome outcome;
    outcome.promptTokens = int(prompt.size());
    // An empty prompt must stop here: keepSharedPrefix() subtracts 1 from its size, which would
    // wrap around. A prompt that fills the context is refused too, so at least one position is
    // left for the reply.
    if (prompt.empty() || outcome.promptTokens >= m_contextTokens)
        return Error::failure(
            QStringLiteral("The text is too long for the model's context of %1 tokens.").arg(m_contextTokens),
            QStringLiteral("prompt of %1 tokens, context of %2").arg(prompt.size()).arg(m_contextTokens));
    Result<SamplerPtr> sampler = makeSampler(m_model.vocab(), sampling);
    if (!sampler)
        return sampler.error();

    // From here the abort callback sees the caller's flag. EndGeneration clears it on every way
    // out, because the flag may not live longer than this call.
    m_abort = cancelled;
    // Between generations the workers sleep instead of polling for the next graph.
    struct EndGeneration {
        const std::atomic_bool*& abort;
        ggml_threadpool* threadpool;
        ~EndGeneration() {
            abort = nullptr;
            ggml_threadpool_pause(threadpool);
        }
    } endGeneration{m_abort, m_threadpool.get()};
    outcome.reusedPromptTokens = keepSharedPrefix(prompt);
    // One physical batch a step: llama.cpp splits a larger one into these anyway, and each step reports progress.
    const int batch = int(std::min(llama_n_batch(m_context), llama_n_ubatch(m_context)));
    std::vector<int32_t> tokens = prompt;
    // Starts after the reused tokens. With 1300 prompt tokens, 100 of them reused and a batch of
    // 512, the steps read 512, 512 and 176 tokens.
    for (int start = outcome.reusedPromptTokens; start < outcome.promptTokens; start += batch) {
        if (isCancelled()) {
            outcome.stop = Stop::cancelled;
            return outcome;
        }
        Result<bool> decoded = decode(tokens.data() + start, std::min(batch, outcome.promptTokens - start));
        if (!decoded)
            return decoded.error();
        if (!decoded.value()) {
            outcome.stop = Stop::cancelled;
            return outcome;
        }
        if (onProgress)
            onProgress();
    }

    Utf8Assembler utf8;
    int position = outcome.promptTokens;
    int nonTextInARow = 0;
    while (true) {
        if (isCancelled()) {
            outcome.stop = Stop::cancelled;
            break;
        }
        // Index -1 reads the logits of the last token decoded, which is why the prompt's last
        // token is always read anew. The call also tells the chain which token was taken, and so
        // moves the grammar forward.
        llama_token token = llama_sampler_sample(sampler.value().get(), m_context, -1);
        // The end token is neither counted nor turned into text.
        if (m_model.endsGeneration(token)) {
            outcome.stop = Stop::endOfGeneration;
            break;
        }
        ++outcome.generatedTokens;
        // One text token resets the count, so only an unbroken run of nonTextRun tokens counts as
        // damage. That error drops the text gathered so far.
        nonTextInARow = m_model.isText(token) ? 0 : nonTextInARow + 1;
        if (nonTextInARow >= nonTextRun)
            return damagedModelError();
        const std::string text = utf8.append(m_model.piece(token));
        if (!text.empty()) {
            outcome.text += text;
            if (onText)
                onText(text);
        }
        // Checked after the text is kept, since a sampled token needs a free position only to be
        // decoded. With a context of 8 and a prompt of 6, two tokens are decoded at positions 6
        // and 7, and a third is still written before the stop.
        if (position >= m_contextTokens) {
            outcome.stop = Stop::contextFull;
            break;
        }
        Result<bool> decoded = decode(&token, 1);
        ++position;
        if (!decoded)
            return decoded.error();
        if (!decoded.value()) {
            outcome.stop = Stop::cancelled;
            break;
        }
        if (onProgress)
            onProgress();
    }
    return outcome;
}

int LlamaContext::keepSharedPrefix(const std::vector<int32_t>& prompt) {
    llama_memory_t memory = llama_get_memory(m_context);
    // With 150 tokens cached and the first 100 of them sent again as the prompt, the limit is 99
    // and one token is left to read.
    const size_t limit = std::min(m_cached.size(), prompt.size() - 1);
    const auto differ = std::mismatch(m_cached.begin(), m_cached.begin() + ptrdiff_t(limit), prompt.begin()).first;
    const auto shared = llama_pos(differ - m_cached.begin());
    // Recurrent memory cannot be cut at a position, and a sliding-window cache may no longer hold the window
    // before the cut: both start over.
    const llama_pos windowStart = std::max<llama_pos>(0, shared - llama_model_n_swa(m_model.handle()));
    // The removal must run before the window check, which looks at what is left. With 1000 shared
    // tokens and a sliding window of 512, windowStart is 488; a cache whose earliest position is
    // 600 has lost part of that and is cleared.
    if (shared == 0 || !llama_memory_seq_rm(memory, 0, shared, -1) ||
        llama_memory_seq_pos_min(memory, 0) > windowStart) {
        llama_memory_clear(memory, true);
        m_cached.clear();
        return 0;
    }
    m_cached.resize(size_t(shared));
    return int(shared);
}

// True when read into the cache, false when cancelled. After a cancelled or failed decode the cache's
// contents are unknown, so the next generation starts from empty.
Result<bool> LlamaContext::decode(int32_t* tokens, int count) {
    // The batch carries no positions, so llama.cpp continues after what sequence 0 already holds.
    // This is why the cache must be cut before the first decode.
    const int32_t status = llama_decode(m_context, llama_batch_get_one(tokens, count));
    if (status != 0) {
        m_cached.clear();
        llama_memory_clear(llama_get_memory(m_context), true);
        if (status == decodeAborted)
            return false;
        return decodeFailure(status);
    }
    // Recorded only after success, so m_cached never lists a token the cache lacks. Generated
    // tokens are added too, and a later prompt that repeats the reply can reuse them.
    m_cached.insert(m_cached.end(), tokens, tokens + count);
    return true;
}

Error LlamaContext::damagedModelError() {
    return Error::failure(
        QStringLiteral("The local model writes only padding instead of text: its file looks damaged. "
                       "Remove the model's folder and choose the local back end again to download it."),
        QStringLiteral("%1 tokens in a row that stand for no text").arg(nonTextRun));
}

} // namespace vantrel
