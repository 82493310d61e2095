// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/LLMClient.h"

#include "core/Log.h"
#include "enhance/BearerRequest.h"
#include "enhance/ChatCompletionJson.h"
#include "enhance/TransportError.h"
#include "core/KeychainAccounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace vantrel {

namespace {

// Sends chat completions and key checks to OpenRouter and reduces the many ways a request can end
// to one result for the caller. A call first reads and judges the stored key, and a call that
// stops there hands its answer to postTo without touching the network. Otherwise the reply's
// finished handler decides, looking at the HTTP status, the transport error and the body.
// Completions report failures as Error values built by the static functions at the end, whereas
// key checks put a reason into a KeyStatus.
QUrl withPath(QUrl origin, const QString& path) {
    origin.setPath(path);
    return origin;
}

std::optional<double> numberAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// Accepts a reply only if it has text and the service did not mark it as stopped early. The text
// alone cannot show that, since a note cut in the middle is still a valid string.
Result<LLMClient::Reply> replyFromBody(const QByteArray& body, const QString& modelId) {
    const QJsonDocument document = chatjson::parse(body);
    if (document.isNull())
        return Error::failure(QStringLiteral("The data couldn't be read because it isn't in the correct format."),
                              QStringLiteral("reply is not JSON"));
    // A missing or wrongly shaped step yields an empty value, so checking the content covers every level.
    const QJsonObject choice = document.object().value(QLatin1String("choices")).toArray().at(0).toObject();
    const QJsonValue content = choice.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    // Null, absent or non-text content fails here. An empty string counts as text and goes on to
    // the checks below.
    if (!content.isString()) {
        log::printDebugLine(QStringLiteral("LLMClient.enhance() failed: malformed response payload"));
        return LLMClient::malformedResponseError();
    }
    // The text received so far is discarded on purpose of the result type: the caller gets either
    // a complete reply or an error, not a partial note.
    if (chatjson::isCutForLength(choice)) {
        log::printDebugLine(QStringLiteral("LLMClient.enhance() failed: reply cut off for length"));
        return LLMClient::cutOffReplyError();
    }
    if (chatjson::isWithheld(choice)) {
        log::printDebugLine(QStringLiteral("LLMClient.enhance() failed: reply withheld by the content filter"));
        return LLMClient::withheldReplyError();
    }
    log::printDebugLine(QStringLiteral("LLMClient.enhance() succeeded"));
    return LLMClient::Reply{content.toString(), modelId};
}

} // namespace

QUrl LLMClient::defaultOrigin() { return QUrl(QStringLiteral("https://openrouter.ai")); }

LLMClient::LLMClient(SecretLookup secrets, QUrl origin, QObject* parent)
    : QObject(parent), m_secrets(std::move(secrets)), m_endpoint(withPath(origin, QStringLiteral("/api/v1/chat/completions"))),
      m_keyInfoEndpoint(withPath(origin, QStringLiteral("/api/v1/key"))) {}

// The checks run in a fixed order: missing key, unusable key, cancelled token. A cancelled call
// without a key therefore reports the missing key.
void LLMClient::enhance(const QString& userMessage, const QString& systemPrompt, const QString& modelId,
                        const CancelToken& token, std::function<void(Result<Reply>)> done) {
    // The line records the length of the message and not its text, which is clinical content.
    log::printDebugLine(QStringLiteral("LLMClient.enhance() requested with model %1 and transcript length %2")
                            .arg(modelId)
                            .arg(userMessage.size()));
    // Refers to the caller's done but copies it into the posted closure, which may outlive this
    // function. It must not be used once done has been moved into the finished handler below.
    auto fail = [this, &done](Error error) { postTo(this, [done, error]() { done(error); }); };
    const ApiKey key = ApiKey::fromStored(m_secrets(QString(KeychainAccounts::llmApiKey)));
    if (key.state() == ApiKey::State::missing) {
        log::printDebugLine(QStringLiteral("LLMClient.enhance() aborted: missing API key"));
        return fail(missingAPIKeyError());
    }
    if (!key.isUsable())
        return fail(unusableAPIKeyError());
    if (token.isCancelled())
        return fail(Error::cancelled());

    QNetworkRequest request = bearerRequest(m_endpoint, key.value(), enhanceTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("HTTP-Referer", "https://vantrel.app");
    const QJsonObject body{
        {QStringLiteral("model"), modelId},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), systemPrompt}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userMessage}}}},
    };
    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    watchRequestSent(reply);
    // Aborting makes Qt emit finished, so a cancelled request ends in the same handler as the
    // others and done is not called from here.
    token.onCancel(reply, [reply]() { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [reply, token, modelId, done = std::move(done)]() {
        // The reply is the sender of the signal being handled, so it is not deleted directly.
        // Deferred deletion also keeps it readable for the rest of the handler.
        reply->deleteLater();
        const int status = httpStatus(*reply);
        // Zero stands for no HTTP status. With a network error it is a transport failure such as a
        // refused connection; without one, something answered that was not HTTP.
        if (status == 0) {
            if (reply->error() == QNetworkReply::NoError)
                log::printDebugLine(QStringLiteral("LLMClient.enhance() failed: response was not HTTP"));
            done(reply->error() == QNetworkReply::NoError ? malformedResponseError() : transportError(*reply, token));
            return;
        }
        // This has to come before the check of reply->error(), because Qt also sets an error for
        // 4xx and 5xx answers. The other way round, a 401 would be reported as a transport problem
        // and not as a rejected key.
        if (status < 200 || status > 299) {
            log::printDebugLine(QStringLiteral("LLMClient.enhance() failed with HTTP %1").arg(status));
            done(httpStatusError(status));
            return;
        }
        // A 2xx status arrives with the headers, so the transfer can still break off or be aborted
        // while the body is coming in. Such a body must not reach the parser.
        if (reply->error() != QNetworkReply::NoError) {
            done(transportError(*reply, token));
            return;
        }
        done(replyFromBody(reply->readAll(), modelId));
    });
}

void LLMClient::checkKey(std::function<void(KeyStatus)> done) {
    const ApiKey key = ApiKey::fromStored(m_secrets(QString(KeychainAccounts::llmApiKey)));
    if (key.state() != ApiKey::State::usable) {
        // A default KeyStatus already has the kind missing, so only the unusable key needs its
        // fields filled in.
        KeyStatus status;
        if (key.state() == ApiKey::State::unusable)
            status = {KeyStatus::Kind::invalid, {}, {}, QStringLiteral("Key contains characters that cannot be sent.")};
        postTo(this, [done, status]() { done(status); });
        return;
    }
    QNetworkReply* reply = m_network.get(bearerRequest(m_keyInfoEndpoint, key.value(), requestTimeout));
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)]() {
        reply->deleteLater();
        const int status = httpStatus(*reply);
        // Holds done by reference, which is fine because it is called only while this handler is
        // running.
        auto invalid = [&done](const QString& reason) { done({KeyStatus::Kind::invalid, {}, {}, reason}); };
        if (status == 0 && reply->error() == QNetworkReply::NoError)
            return invalid(QStringLiteral("No response from OpenRouter."));
        // The key check takes no cancel token, so an empty one is passed to get the message of the
        // transport error.
        if (status == 0)
            return invalid(QStringLiteral("Network error: ") + transportError(*reply, CancelToken()).message);
        if (status >= 200 && status <= 299) {
            // The 2xx status alone makes the key valid. If the body is not JSON or has no "data"
            // object, the chain yields an empty object and both numbers are simply left out.
            const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("data")).toObject();
            return done({KeyStatus::Kind::valid, numberAt(data, QStringLiteral("limit_remaining")),
                         numberAt(data, QStringLiteral("limit")), {}});
        }
        if (status == 401 || status == 403)
            return invalid(QStringLiteral("Key rejected \u2014 expired, revoked, or invalid."));
        if (status == 402)
            return invalid(QStringLiteral("Out of credits."));
        if (status == 429)
            return invalid(QStringLiteral("Rate limited \u2014 try again shortly."));
        // Any other status, 500 for example, also ends as invalid, with the number in the reason.
        invalid(QStringLiteral("OpenRouter returned HTTP %1.").arg(status));
    });
}

Error LLMClient::missingAPIKeyError() {
    return Error::failure(QStringLiteral("No OpenRouter API key set. Add one in Settings \u25B8 LLM to enable AI "
                                         "enhancement."),
                          QStringLiteral("missing API key"));
}

Error LLMClient::unusableAPIKeyError() {
    return Error::failure(QStringLiteral("The stored OpenRouter API key contains characters that cannot be sent. Enter "
                                         "it again in Settings \u25B8 LLM \u2014 the transcript was not enhanced."),
                          QStringLiteral("API key with control or non-ASCII characters"));
}

Error LLMClient::malformedResponseError() {
    return Error::failure(QStringLiteral("OpenRouter returned an unexpected response. The transcript was not enhanced."),
                          QStringLiteral("malformed response"));
}

Error LLMClient::cutOffReplyError() {
    return Error::failure(QStringLiteral("OpenRouter's reply was cut off before it finished, so the note would be "
                                         "incomplete. The transcript was not enhanced."),
                          QStringLiteral("finish_reason length"));
}

Error LLMClient::withheldReplyError() {
    return Error::failure(QStringLiteral("OpenRouter withheld the reply: the service's content filter stopped it. The "
                                         "transcript was not enhanced."),
                          QStringLiteral("finish_reason content_filter"));
}

// The status number goes into the detail in each case, so 401 and 403 share a message but can
// still be told apart. A status without its own advice, such as 503, gets the general message with
// the number in it.
Error LLMClient::httpStatusError(int status) {
    const QString detail = QStringLiteral("HTTP %1").arg(status);
    if (status == 401 || status == 403)
        return Error::failure(QStringLiteral("OpenRouter rejected your API key (expired, revoked, or invalid). Update it in "
                                             "Settings \u25B8 LLM \u2014 the transcript was not enhanced."),
                              detail);
    if (status == 402)
        return Error::failure(QStringLiteral("OpenRouter reports insufficient credits. Add credits or update your key in "
                                             "Settings \u25B8 LLM \u2014 the transcript was not enhanced."),
                              detail);
    if (status == 429)
        return Error::failure(QStringLiteral("OpenRouter rate limit reached. Wait a moment and try again \u2014 the "
                                             "transcript was not enhanced."),
                              detail);
    return Error::failure(
        QStringLiteral("OpenRouter request failed (HTTP %1). The transcript was not enhanced.").arg(status), detail);
}

} // namespace vantrel
