// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class LanguageModelSession;
class LlamaModel;

/**
 * The system's on-device language model, which the desktop does not offer: our own, running on the local
 * model's weights (already on disk; it never downloads) in a context of its own, fixed at 4,096 tokens.
 * GUI thread; sessions generate on the thread pool.
 */
class SystemLanguageModel {
public:
    static constexpr int contextTokens = 4096;
    /// Tokens a prompt must leave free for the reply.
    static constexpr int replyReserve = 256;

    enum class UnavailableReason {
        notDownloaded, ///< the local model is not complete on disk
        downloading,   ///< the local model is being fetched
        failedToLoad,  ///< the last load of the local model failed
    };
    struct Availability {
        std::optional<UnavailableReason> reason; ///< none: available
        bool isAvailable() const { return !reason; }
    };

    using WeightsDone = std::function<void(Result<std::shared_ptr<const LlamaModel>>)>;
    /// Where the weights come from: the local model's owner.
    struct Weights {
        std::function<Availability()> availability;
        /// The loaded weights (loaded from disk when needed, never downloaded); `done` runs on `context`'s thread.
        std::function<void(QObject* context, const CancelToken& token, WeightsDone done)> acquire;
    };

    explicit SystemLanguageModel(Weights weights) : m_weights(std::move(weights)) {}

    Availability availability() const { return m_weights.availability(); }
    /// A session whose every reply follows `instructions`.
    LanguageModelSession session(QString instructions) const;

private:
    Weights m_weights;
};

} // namespace vantrel
