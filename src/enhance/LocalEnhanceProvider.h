// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/StreamRateLimiter.h"
#include "enhance/EnhanceProvider.h"
#include "ondevice/LocalModelSpec.h"
#include "platform/LlamaContext.h"

#include <QObject>

#include <atomic>
#include <functional>

namespace vantrel {

class LlamaModel;
class LocalModelLoader;

/**
 * The local model back end ("mlx-local"): the transcript becomes a note on the local language model, loaded
 * (and fetched on first use) through the shared LocalModelLoader, generated on this computer's processor and
 * streamed. Nothing leaves the machine except the model download; the user message is never split, and the
 * generation ends at the model's end of turn; one that reaches the end of the model's configured context fails.
 *
 * Status texts go to onPrivacyProgress in this order: preparing, the download's texts (only when fetching),
 * generating, then nothing (cleared on every outcome). Partial texts, cleaned of the model's special-token
 * markers, come from the generating thread at most once per StreamRateLimiter::streamInterval; every step of the
 * generation (a stretch of the prompt read, a token written) goes to onProgress. An empty generation is an
 * error. GUI thread; `done` runs on it.
 */
class LocalEnhanceProvider final : public EnhanceProvider {
public:
    using PieceSink = std::function<void(const QString& piece)>;
    /// One generation on a worker thread, each new stretch of text handed to `onPiece`, and an empty piece for
    /// each step that read or wrote tokens without new text (the prompt being read), so that a slow run is
    /// seen to make progress; stops early once `cancelled` is set (then its result is not used).
    using Generate =
        std::function<Result<void>(const LlamaModel& model, const QString& instructions, const QString& userMessage,
                                   const LlamaContext::Sampling& sampling, int contextTokens, const PieceSink& onPiece,
                                   const std::atomic_bool* cancelled)>;

    struct Dependencies {
        LocalModelLoader* loader = nullptr; ///< must outlive the provider
        /// The catalogue entry of a request's model id (the default one for an id it does not know).
        std::function<LocalModelSpec(const QString& modelId)> resolveSpec;
        /// The clock of the partial-text limiter; the steady clock when empty.
        StreamRateLimiter::Uptime uptime;
        /// llama.cpp on the loaded model (generateOnModel) when empty.
        Generate generate;
    };

    explicit LocalEnhanceProvider(Dependencies dependencies);

    EnhanceProviderID id() const override { return EnhanceProviderID::localModel; }
    /// Always nothing: the model is fetched on first use.
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override;

    /// One turn of the model's chat template in a context of `contextTokens`: a prompt that does not fit
    /// fails, and so does a reply that fills the context (cutOffReplyError), since its end is missing.
    static Result<void> generateOnModel(const LlamaModel& model, const QString& instructions,
                                        const QString& userMessage, const LlamaContext::Sampling& sampling,
                                        int contextTokens, const PieceSink& onPiece, const std::atomic_bool* cancelled);

    /// The reply ran into the end of the model's context before the model ended its turn.
    static Error cutOffReplyError(int contextTokens);
    /// The model was not on disk and its download failed: names the box that asked for it and the ways out.
    static Error modelNotDownloadedError(const Error& download, const QString& manualCopyHint);

    static QString preparingStatus();
    static QString generatingStatus();

private:
    Dependencies m_deps;
    QObject m_context; // answers of the worker land on its thread
};

} // namespace vantrel
