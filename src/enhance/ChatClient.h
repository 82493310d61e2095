// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/BoundedNetwork.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"
#include "enhance/ChatEndpoint.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

/**
 * Client of one chat-completions service (its ChatEndpoint): `enhance` sends one system prompt and one user
 * message, `checkKey` checks the stored key. Holds nothing between calls, so calls may overlap; the stored key
 * is read at every call.
 *
 * GUI thread only. A streamed reply is read and parsed on a thread of the client's own, so its many small
 * network chunks never reach the GUI thread. Callbacks run on the client's thread, in the order the reply gave
 * them; a call's completion runs exactly once, also for a cancelled token (with Error::cancelled()), unless the
 * client is destroyed first.
 *
 * Every answer is bounded (core/BoundedReply): a reply far longer than any note, an error answer past its
 * first few KB, a redirect anywhere, and a completion still arriving at the endpoint's deadline all end the
 * call, each with the endpoint's own sentence.
 */
class ChatClient : public QObject {
    Q_OBJECT

public:
    struct Request {
        QString transcript; ///< the complete user message
        QString systemPrompt;
        QString modelId;                   ///< passed through, e.g. "openai/gpt-5"
        std::optional<double> temperature; ///< not sent when empty
        /// Already cleaned by the caller (storedKey); when unset, the endpoint's stored key is read at the call.
        std::optional<QString> apiKey;
        std::function<void()> onFirstToken;                ///< streamed only: once, at the first non-empty piece
        std::function<void(const QString&)> onPartialText; ///< streamed only: whole text so far, at most every 0.08 s
    };

    struct Reply {
        QString text;      ///< as returned, untrimmed
        QString modelName; ///< the last model a stream named, else the requested one
    };

    struct KeyStatus {
        enum class Kind { valid, invalid, missing };
        Kind kind = Kind::missing;
        std::optional<double> creditsRemaining; ///< valid only, when reported
        std::optional<double> limit;            ///< valid only, when reported
        QString reason;                         ///< invalid only: a short line shown under the key field

        bool operator==(const KeyStatus&) const = default;
    };

    /// Byte budgets of a completion's answer. A whole reply: the longest text a model writes, as JSON, whose
    /// escapes can take six bytes a character. A stream: every piece comes in an event of its own, a hundred
    /// bytes or more around a few characters.
    static constexpr qint64 wholeReplyBytes = qint64(16) << 20;
    static constexpr qint64 streamedReplyBytes = qint64(64) << 20;

    ChatClient(ChatEndpoint endpoint, SecretLookup secrets, QObject* parent = nullptr);
    /// Ends the reading thread; replies still streaming are dropped with it.
    ~ChatClient() override;

    /// `done` gets the reply or the failure (the endpoint's ChatErrors, or a transport error).
    void enhance(Request request, const CancelToken& token, std::function<void(Result<Reply>)> done);
    /// Never fails.
    void checkKey(std::function<void(KeyStatus)> done);

    const ChatEndpoint& endpoint() const { return m_endpoint; }

    /// The key stored under `account`, cleaned: empty when missing (enhance refuses it then), a failure when it
    /// cannot be sent.
    static Result<QString> storedKey(const SecretLookup& secrets, const QString& account, const ChatErrors& errors);

    /// Shortens the time-outs, for tests of a silent server.
    void setTimeoutsForTesting(std::chrono::milliseconds completion, std::chrono::milliseconds keyCheck);
    /// Shortens the total time a completion may take, for tests of a server that never stops.
    void setDeadlineForTesting(std::chrono::milliseconds completion);

private:
    void sendWhole(const QNetworkRequest& request, const QByteArray& payload, const QString& modelId,
                   const CancelToken& token, std::function<void(Result<Reply>)> done);
    void sendStreamed(const QNetworkRequest& request, const QByteArray& payload, Request chat, const CancelToken& token,
                      std::function<void(Result<Reply>)> done);
    /// The network of the streamed replies, on the reading thread (started at the first stream).
    QNetworkAccessManager* streamNetwork();

    ChatEndpoint m_endpoint;
    SecretLookup m_secrets;
    BoundedNetwork m_network;
    QThread m_streamThread;
    QNetworkAccessManager* m_streamNetwork = nullptr; ///< lives on m_streamThread, deleted when it ends
};

} // namespace vantrel
