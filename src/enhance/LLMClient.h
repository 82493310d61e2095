// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

/**
 * Client of OpenRouter: one non-streamed chat completion (`enhance`) and the key-information check
 * (`checkKey`). Both read "llm-api-key" through `secrets` at every call; nothing is cached.
 *
 * GUI thread only; calls may overlap. A call's completion runs exactly once, on the GUI thread, also for a
 * cancelled token (with Error::cancelled()).
 */
class LLMClient : public QObject {
    Q_OBJECT

public:
    struct Reply {
        QString text;     ///< as returned, untrimmed
        QString modelId;  ///< the requested model
    };

    struct KeyStatus {
        enum class Kind { valid, invalid, missing };
        Kind kind = Kind::missing;
        std::optional<double> creditsRemaining; ///< valid only, when reported
        std::optional<double> limit;            ///< valid only, when reported
        QString reason;                         ///< invalid only

        bool operator==(const KeyStatus&) const = default;
    };

    /// How long a completion may go without traffic: the reply comes whole once the note is written, and a
    /// long note takes the model minutes.
    static constexpr std::chrono::milliseconds enhanceTimeout{600'000};
    /// The key check's.
    static constexpr std::chrono::milliseconds requestTimeout{60'000};

    /// The OpenRouter API origin.
    static QUrl defaultOrigin();

    /// `origin` is the API host; the paths "/api/v1/chat/completions" and "/api/v1/key" are fixed.
    explicit LLMClient(SecretLookup secrets, QUrl origin = defaultOrigin(), QObject* parent = nullptr);

    void enhance(const QString& userMessage, const QString& systemPrompt, const QString& modelId,
                 const CancelToken& token, std::function<void(Result<Reply>)> done);
    /// Never fails.
    void checkKey(std::function<void(KeyStatus)> done);

    const QUrl& endpoint() const { return m_endpoint; }

    static Error missingAPIKeyError();
    static Error unusableAPIKeyError();
    static Error malformedResponseError();
    /// The server ended the reply for length: what came is only the start of the note.
    static Error cutOffReplyError();
    /// The service's content filter stopped the reply.
    static Error withheldReplyError();
    static Error httpStatusError(int status);

private:
    SecretLookup m_secrets;
    const QUrl m_endpoint;
    const QUrl m_keyInfoEndpoint;
    QNetworkAccessManager m_network;
};

} // namespace vantrel
