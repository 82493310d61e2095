// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <functional>

namespace vantrel {

class Settings;

/**
 * Client of the Bedrock proxy: OpenAI-style chat completions whose replies stream as server-sent events.
 *
 * `enhance` sends one system prompt and one user message and reports text while the reply arrives;
 * `testConnection` checks the stored key with a one-token request. The endpoint is the user default
 * "bedrockEndpointOverride" when set, else the built-in one, read on every call; an override that is not an
 * https address (plain http is allowed for loopback addresses only) is refused before anything is sent.
 *
 * GUI thread only. Holds nothing between calls, so calls may overlap. A streamed reply is read and parsed on a
 * thread of the client's own, so its many small network chunks never reach the GUI thread; callbacks run on the
 * client's thread, in the order the stream gave them; a call's completion runs exactly once, also for a
 * cancelled token (with Error::cancelled()), unless the client is destroyed first.
 */
class BedrockLLMClient : public QObject {
    Q_OBJECT

public:
    struct EnhanceRequest {
        QString transcript;   ///< the complete user message
        QString systemPrompt;
        QString modelId;      ///< passed through, e.g. "claude-sonnet-4-6"
        double temperature = 0.3;
        QString apiKey;       ///< already cleaned by the caller (ApiKey)
        std::function<void()> onFirstToken;                  ///< once, at the first non-empty piece
        std::function<void(const QString&)> onPartialText;   ///< whole text so far, at most every 0.08 s
    };

    struct Reply {
        QString text;
        QString modelName; ///< the last model the stream named, else the requested one
    };

    struct KeyStatus {
        enum class Kind { invalid, missing, valid };
        Kind kind = Kind::missing;
        QString reason; ///< for invalid: a short line shown under the key field

        bool operator==(const KeyStatus&) const = default;
    };

    static constexpr std::chrono::milliseconds enhanceTimeout{120'000};
    static constexpr std::chrono::milliseconds testTimeout{60'000};

    /// `settings` must outlive the client; `secrets` is asked for "bedrock-api-key" by testConnection.
    BedrockLLMClient(Settings& settings, SecretLookup secrets, QObject* parent = nullptr);
    /// Ends the reading thread; replies still streaming are dropped with it.
    ~BedrockLLMClient() override;

    /// A streamed completion; `done` gets the reply or the failure (descriptions below, or a transport error).
    void enhance(EnhanceRequest request, const CancelToken& token, std::function<void(Result<Reply>)> done);
    /// Checks the stored key against the endpoint. Never fails.
    void testConnection(std::function<void(KeyStatus)> done);

    /// The built-in proxy base.
    static QUrl defaultEndpoint();
    /// The chat-completions URL from the current settings, or why the stored override cannot be used.
    Result<QUrl> chatCompletionsUrl() const;

    static Error missingAPIKeyError();
    static Error unusableAPIKeyError();
    static Error malformedResponseError();
    /// The reply stopped before its end (cut for length, or the stream closed without its terminator).
    static Error cutOffReplyError();
    /// The service's content filter stopped the reply.
    static Error withheldReplyError();
    /// A line of the stream longer than BedrockStreamParser::maxLineBytes.
    static Error oversizedLineError();
    static Error httpStatusError(int status, const QString& body);
    static Error invalidEndpointError();

    /// Shortens the time-outs, for tests of a silent server.
    void setTimeoutsForTesting(std::chrono::milliseconds enhance, std::chrono::milliseconds test);

private:
    /// The network of the streamed replies, on the reading thread (started at the first stream).
    QNetworkAccessManager* streamNetwork();

    Settings& m_settings;
    SecretLookup m_secrets;
    QNetworkAccessManager m_network;
    QThread m_streamThread;
    QNetworkAccessManager* m_streamNetwork = nullptr; ///< lives on m_streamThread, deleted when it ends
    std::chrono::milliseconds m_enhanceTimeout = enhanceTimeout;
    std::chrono::milliseconds m_testTimeout = testTimeout;
};

} // namespace vantrel
