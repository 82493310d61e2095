// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/StreamRateLimiter.h"
#include "enhance/EnhanceProvider.h"
#include "platform/LanguageModelSession.h"
#include "platform/SystemLanguageModel.h"

#include <QObject>

#include <functional>

namespace vantrel {

/**
 * The system-model back end ("apple-foundation"): the transcript becomes a note on the system language model
 * (the local weights in a 4,096-token context, never downloaded). A prompt over that window fails, unless the
 * request allows chunking: then the transcript is cut into chunks (TranscriptChunker) sized from an estimate of
 * 3.5 characters a token, each chunk sent with the whole context-snippet block in a fresh session, one after
 * another, and the outputs joined by a blank line. Partial texts come from the generating thread at most once
 * per StreamRateLimiter::streamInterval, plus each chunk's final text; every step of a turn goes to onProgress. An
 * empty generation is an error.
 * GUI thread; `done` runs on it.
 */
class OnDeviceEnhanceProvider final : public EnhanceProvider {
public:
    /// What the provider uses of the system model; of() gives the real one.
    struct Model {
        std::function<SystemLanguageModel::Availability()> availability;
        /// One turn in a fresh session; `onSnapshot` empty: a whole reply without snapshots. `onProgress` (may
        /// be empty) hears of every step of the turn.
        std::function<void(const QString& instructions, const QString& prompt, const GenerationOptions& options,
                           LanguageModelSession::Snapshot onSnapshot, LanguageModelSession::Progress onProgress,
                           QObject* context, const CancelToken& token, LanguageModelSession::Done done)>
            generate;

        static Model of(SystemLanguageModel model);
    };

    struct Dependencies {
        Model model;
        /// The clock of the partial-text limiter; the steady clock when empty.
        StreamRateLimiter::Uptime uptime;
    };

    static constexpr double charactersPerToken = 3.5;
    static constexpr int smallestChunkBudget = 201; ///< tokens
    static constexpr double chunkShareOfBudget = 0.85;

    explicit OnDeviceEnhanceProvider(Dependencies dependencies);

    EnhanceProviderID id() const override { return EnhanceProviderID::onDevice; }
    std::optional<QString> unavailableReason() const override;
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override;

    /// The text the views show for an availability; nothing when available.
    static std::optional<QString> systemModelUnavailableReason(const SystemLanguageModel::Availability& availability);
    /// The longest transcript chunk, in characters, that fits beside `instructions` and `snippetBlock` with the
    /// reply's reserve; the overflow error when they leave less than the smallest budget.
    static Result<qint64> chunkLength(const QString& instructions, const QString& snippetBlock);
    /// "The system model has a 4,096-token context limit, …(detail)…".
    static Error contextWindowExceeded(const QString& detail);
    static QString modelLabel();

private:
    struct Run;
    using TurnDone = std::function<void(Result<QString> text, bool overflowed)>;
    /// One session on `prompt`; partial texts go out behind `prefix`, and with `sendFinal` the final one too.
    void turn(const std::shared_ptr<Run>& run, const QString& prompt, const QString& prefix, bool sendFinal,
              TurnDone done);
    void generateInChunks(const std::shared_ptr<Run>& run);
    void nextChunk(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, const QString& text);

    Dependencies m_deps;
    QObject m_context; // answers of the model land on its thread
};

} // namespace vantrel
