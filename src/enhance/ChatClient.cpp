// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatClient.h"

#include "core/BoundedReply.h"
#include "core/Log.h"
#include "core/NetworkFailure.h"
#include "enhance/BearerRequest.h"
#include "enhance/ChatCompletionJson.h"
#include "enhance/ChatEndpoint.h"
#include "enhance/ChatStreamParser.h"
#include "enhance/StreamingTextPacer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

namespace vantrel {

namespace {

// Sends chat completions to a configured endpoint and checks its API key. enhance() settles key,
// address and cancellation first, then builds one JSON body and hands it to sendWhole() or
// sendStreamed(). A whole reply is handled on the client's thread; a streamed one lives in a
// StreamCall on the reading thread, which posts its callbacks and its result back to the client.
// Both paths bound the reply's size and duration and let replyFailure() judge it before its end is
// accepted. The reading thread starts with the first stream and has to end before the client is
// gone.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// An error answer: its first part is all a message can use. A key check: a few numbers.
constexpr qint64 errorBodyBytes = 4096;
constexpr qint64 keyCheckBytes = 64 * 1024;
/// Who a transport failure names; the chat clients word it as the platform does.
const QString server = QStringLiteral("The server");

/// Bounds an answer to `maxBytes` and `deadline`; the request's own transfer time-out keeps watching for silence.
BoundedReply* bound(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds deadline) {
    // The refusal recorded by the returned object is what replyFailure() looks at before the HTTP
    // status.
    return BoundedReply::attach(reply, {.maxBytes = maxBytes,
                                        .deadline = deadline,
                                        .inactivity = std::chrono::milliseconds(0),
                                        .maxErrorBytes = errorBodyBytes,
                                        .redirects = BoundedReply::Redirects::none});
}

void logLine(const ChatErrors& errors, const QString& line) {
    log::printDebugLine(errors.name() + QStringLiteral(" chat completion ") + line);
}

/// How a finished completion reply failed, if it did; `body` is what came of it.
std::optional<Error> replyFailure(const QNetworkReply& reply, const BoundedReply& bounded, const QByteArray& body,
                                  const CancelToken& token, const ChatErrors& errors,
                                  std::chrono::milliseconds deadline) {
    // Cancelling aborts the reply, which then finishes with a network error. Asking the token
    // first keeps that from being reported as an unreachable server.
    if (token.isCancelled())
        return Error::cancelled();
    // A refusal goes before the status, because a reply stopped for its size or duration may
    // already carry a 200.
    if (const std::optional<BoundedReply::Refusal>& refusal = bounded.refusal()) {
        logLine(errors, QStringLiteral("failed: ") + refusal->detail);
        switch (refusal->kind) {
        case BoundedReply::Refusal::Kind::tooLarge:
            return errors.oversizedReply();
        case BoundedReply::Refusal::Kind::deadline:
            return errors.tooSlow(deadline);
        case BoundedReply::Refusal::Kind::redirected:
            return errors.redirected();
        // bound() passes zero for inactivity, so this kind has no message of its own and is left
        // to the checks below.
        case BoundedReply::Refusal::Kind::inactivity:
            break;
        }
    }
    const int status = httpStatus(reply);
    if (status == 0 && reply.error() == QNetworkReply::NoError) {
        logLine(errors, QStringLiteral("failed: response was not HTTP"));
        return errors.malformedReply();
    }
    // Two cases count as unreachable: no HTTP status at all, and a success status whose transfer
    // then broke, such as a 200 with the connection lost halfway. An answer like 401 also sets
    // reply.error(), but it has a status worth reporting and goes on to the next check.
    if (status == 0 || (isSuccess(status) && reply.error() != QNetworkReply::NoError))
        return errors.unreachable(token.isCancelled() ? Error::cancelled()
                                                      : networkFailure(reply, server, NetworkWording::platform));
    if (!isSuccess(status)) {
        logLine(errors, QStringLiteral("failed with HTTP %1").arg(status));
        // The body may be cut inside its last character; the decoder keeps such a tail back, not as an error.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(body);
        // A body that is not valid UTF-8 is replaced by an empty text; the status is still
        // reported.
        return errors.httpStatus(status, utf8.hasError() ? QString() : text);
    }
    return std::nullopt;
}

// Used once parsing as JSON has failed, to tell a web page from other unreadable answers. The tag
// is looked for in the first 512 bytes, in either case, and a body tag may stand anywhere among
// them.
bool looksLikeWebPage(const QByteArray& body) {
    const QByteArray start = body.left(512).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") || start.contains("<body");
}

// Content alone does not make a reply: text that was cut for length or withheld by the filter
// becomes an error, and the part that did arrive is not handed on. The model reported is the
// requested one, not one read from the body.
Result<ChatClient::Reply> replyFromBody(const QByteArray& body, const QString& modelId, const ChatErrors& errors) {
    const QJsonDocument document = chatjson::parse(body);
    if (document.isNull()) {
        logLine(errors, QStringLiteral("failed: reply is not JSON"));
        return errors.unreadableReply(looksLikeWebPage(body));
    }
    // A missing or wrongly shaped step yields an empty value, so checking the content covers every level.
    const QJsonObject choice = document.object().value(QLatin1String("choices")).toArray().at(0).toObject();
    const QJsonValue content = choice.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (!content.isString()) {
        logLine(errors, QStringLiteral("failed: malformed response payload"));
        return errors.malformedReply();
    }
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two.
    if (content.toString().size() > chatjson::maxReplyChars) {
        logLine(errors, QStringLiteral("failed: reply over its length budget"));
        return errors.oversizedReply();
    }
    if (chatjson::isCutForLength(choice)) {
        logLine(errors, QStringLiteral("failed: reply cut off for length"));
        return errors.cutOffReply();
    }
    if (chatjson::isWithheld(choice)) {
        logLine(errors, QStringLiteral("failed: reply withheld by the content filter"));
        return errors.withheldReply();
    }
    logLine(errors, QStringLiteral("succeeded"));
    return ChatClient::Reply{content.toString(), modelId};
}

/// One streamed call: the reply, what was read so far, and whether the completion already ran.
struct StreamCall {
    // Not owned; the endpoint's error wording has to outlive the call.
    const ChatErrors* errors = nullptr;
    // Copied when the call is made, so changing the client's deadline does not affect a running
    // call.
    std::chrono::milliseconds deadline{0};
    // Null until the request is posted on the reading thread, and null again once the reply is
    // deleted.
    QPointer<QNetworkReply> reply;
    BoundedReply* bounded = nullptr; ///< the reply's child
    std::unique_ptr<ChatStreamParser> parser;
    // Body of an answer without a success status, gathered across chunks for the error message;
    // such bytes never reach the parser.
    QByteArray errorBody;
    CancelToken token;
    std::function<void(Result<ChatClient::Reply>)> done;
    bool completed = false;

    // Ends the call with the first result it is given; later ones are ignored. Runs on the reading
    // thread, where the reply and the parser are used.
    void complete(Result<ChatClient::Reply> result) {
        if (completed)
            return;
        completed = true;
        if (reply) {
            // Has to come before abort(), which emits finished() at once and would enter
            // finished() from here. It also drops the connections, whose lambdas share ownership
            // of this call.
            reply->disconnect();
            // Abort so that a stream the server leaves open after "[DONE]" does not keep the connection.
            reply->abort();
            reply->deleteLater();
        }
        // What the caller's continuation holds (the run, the patient's text) goes with the answer.
        std::exchange(done, nullptr)(std::move(result));
        // The result was taken by value, so the parser it was read from can go now.
        parser.reset();
    }

    // Does nothing while the parser is still reading, so it can follow every chunk.
    void completeFromParser() {
        if (parser->state() == ChatStreamParser::State::finished) {
            logLine(*errors, QStringLiteral("succeeded (streamed %1 chars)").arg(parser->text().size()));
            complete(ChatClient::Reply{parser->text(), parser->modelName()});
        } else if (parser->state() == ChatStreamParser::State::failed) {
            complete(*parser->error());
        }
    }

    void readAvailable() {
        const QByteArray bytes = bounded->read();
        // The status is known by the time the body arrives, and it decides whether the bytes are a
        // stream or an error text.
        if (!isSuccess(httpStatus(*reply))) {
            errorBody += bytes;
            return;
        }
        parser->feed(bytes);
        completeFromParser();
    }

    // Handles the end of the connection when the parser did not complete the call earlier.
    // Failures are judged before the rest is parsed, so a broken transfer gives an error even if
    // some text had already been read.
    void finished() {
        if (completed)
            return;
        // Bytes may still be unread at this point. For an error answer they complete errorBody:
        // "Serv" read earlier and "ice down" read here give "Service down".
        const QByteArray rest = bounded->read();
        if (std::optional<Error> failure = replyFailure(*reply, *bounded, errorBody + rest, token, *errors, deadline)) {
            complete(*failure);
            return;
        }
        parser->feed(rest);
        // Only a stream that has not settled by itself needs finish(), which decides what a close
        // without an end mark means.
        if (parser->state() == ChatStreamParser::State::reading)
            parser->finish();
        completeFromParser();
    }
};

} // namespace

ChatClient::ChatClient(ChatEndpoint endpoint, SecretLookup secrets, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_secrets(std::move(secrets)) {
    m_streamThread.setObjectName(m_endpoint.name() + QStringLiteral(" stream"));
}

ChatClient::~ChatClient() {
    // Nothing posts to this client once the thread has ended; its network and replies go with it.
    m_streamThread.quit();
    // Destroying a QThread that is still running ends the program, so the wait is required. If no
    // stream was ever started, both calls return at once.
    m_streamThread.wait();
}

// Called on the client's thread only, since m_streamNetwork has no lock.
QNetworkAccessManager* ChatClient::streamNetwork() {
    if (!m_streamNetwork) {
        m_streamNetwork = new BoundedNetwork;
        // The manager is created without a parent because Qt does not move an object that has one
        // to another thread.
        m_streamNetwork->moveToThread(&m_streamThread);
        // With this connection the manager is deleted on its own thread as that thread ends,
        // together with the replies it owns.
        connect(&m_streamThread, &QThread::finished, m_streamNetwork, &QObject::deleteLater);
        m_streamThread.start();
    }
    return m_streamNetwork;
}

// A missing key is not an error here: the value is returned as it is, and enhance() tests it for
// being empty.
Result<QString> ChatClient::storedKey(const SecretLookup& secrets, const QString& account, const ChatErrors& errors) {
    const ApiKey key = ApiKey::fromStored(secrets(account));
    if (key.state() == ApiKey::State::unusable)
        return errors.unusableKey();
    return key.value();
}

void ChatClient::enhance(Request request, const CancelToken& token, std::function<void(Result<Reply>)> done) {
    const ChatErrors& errors = *m_endpoint.errors;
    logLine(errors, QStringLiteral("requested with model %1 and transcript length %2")
                        .arg(request.modelId)
                        .arg(request.transcript.size()));
    // Early failures are posted instead of called, so the caller's continuation does not run
    // inside enhance(). The posted lambda copies done, as the reference is gone by the time it
    // runs.
    auto fail = [this, &done](Error error) { postTo(this, [done, error]() { done(error); }); };
    const Result<QString> key =
        request.apiKey ? Result<QString>(*request.apiKey) : storedKey(m_secrets, m_endpoint.keyAccount, errors);
    // A key given with the request wins even when it is empty: it is then reported as missing, and
    // the stored one is not tried.
    if (!key)
        return fail(key.error());
    if (key.value().isEmpty()) {
        logLine(errors, QStringLiteral("aborted: missing API key"));
        return fail(errors.missingKey());
    }
    // A key given with the request has not passed through storedKey(), so it is checked here
    // before it goes into a header.
    if (!ApiKey::isHeaderSafe(key.value()))
        return fail(errors.unusableKey());
    const Result<QUrl> url = m_endpoint.completionsUrl();
    if (!url)
        return fail(url.error());
    if (token.isCancelled())
        return fail(Error::cancelled());

    QNetworkRequest httpRequest = bearerRequest(url.value(), key.value(), m_endpoint.completionTimeout);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Set last, so an endpoint header with the same name as one set above replaces it.
    for (const auto& [name, value] : m_endpoint.headers)
        httpRequest.setRawHeader(name, value);
    QJsonObject body{
        {QStringLiteral("model"), request.modelId},
        {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                                            {QStringLiteral("content"), request.systemPrompt}},
                                                QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                            {QStringLiteral("content"), request.transcript}}}},
    };
    // Left out when not set, which leaves the choice to the service; a temperature of 0 is set and
    // is sent.
    if (request.temperature)
        body.insert(QStringLiteral("temperature"), *request.temperature);
    if (m_endpoint.streamed)
        body.insert(QStringLiteral("stream"), true);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The payload is already built, so the request can be moved for its callbacks. The whole-reply
    // path takes only the model id: it reports no first token and no partial text.
    if (m_endpoint.streamed)
        sendStreamed(httpRequest, payload, std::move(request), token, std::move(done));
    else
        sendWhole(httpRequest, payload, request.modelId, token, std::move(done));
}

void ChatClient::sendWhole(const QNetworkRequest& request, const QByteArray& payload, const QString& modelId,
                           const CancelToken& token, std::function<void(Result<Reply>)> done) {
    QNetworkReply* reply = m_network.post(request, payload);
    BoundedReply* bounded = bound(reply, ChatClient::wholeReplyBytes, m_endpoint.completionDeadline);
    // The abort makes the reply finish, so a cancelled call completes through the handler below
    // like any other.
    token.onCancel(reply, [reply]() { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this,
            [reply, bounded, token, modelId, errors = m_endpoint.errors, deadline = m_endpoint.completionDeadline,
             done = std::move(done)]() {
                // The reply is still emitting its signal here, so it is deleted later, from the
                // event loop.
                reply->deleteLater();
                const QByteArray body = bounded->read();
                if (std::optional<Error> failure = replyFailure(*reply, *bounded, body, token, *errors, deadline))
                    return done(*failure);
                done(replyFromBody(body, modelId, *errors));
            });
}

void ChatClient::sendStreamed(const QNetworkRequest& request, const QByteArray& payload, Request chat,
                              const CancelToken& token, std::function<void(Result<Reply>)> done) {
    // The call lives on the reading thread; what it passes on is posted back here, in order. The partial texts
    // cross in the pacer, the one step that paces them on their way to the screen: the parser offers every piece,
    // at most one post waits, and each text arrives at least 0.08 s after the one before did, however long the
    // posts wait behind other events. The completion is posted behind the last partial text and ends the pacer.
    StreamingTextPacer* pacer = nullptr;
    // Without a partial-text callback pacer stays null, the parser gets nothing to offer text to,
    // and the delete at completion has no effect.
    if (chat.onPartialText)
        pacer = new StreamingTextPacer(std::move(chat.onPartialText), StreamRateLimiter::streamInterval, {}, this);
    ChatStreamParser::Callbacks relayed;
    if (chat.onFirstToken)
        relayed.onFirstToken = [this, onFirstToken = std::move(chat.onFirstToken)] { postTo(this, onFirstToken); };
    if (pacer)
        relayed.onPartialText = pacer->offer();
    // Filled completely before it is posted; from then on only the reading thread uses it. The
    // posted lambda owns it first, then the reply's connections do.
    auto call = std::make_shared<StreamCall>();
    call->errors = m_endpoint.errors;
    call->deadline = m_endpoint.completionDeadline;
    call->token = token;
    // Runs on the reading thread and does no more than post. The pacer is deleted on the client's
    // thread, before the answer is given, so it can show no partial text after it.
    call->done = [this, pacer, done = std::move(done)](Result<Reply> result) {
        postTo(this, [pacer, done, result = std::move(result)]() mutable {
            delete pacer;
            done(std::move(result));
        });
    };
    call->parser = std::make_unique<ChatStreamParser>(chat.modelId, *m_endpoint.errors, std::move(relayed));
    QNetworkAccessManager* network = streamNetwork();
    // A network manager may be used only on the thread it lives on, so the request is sent from a
    // posted call.
    postTo(network, [network, call, request, payload] {
        call->reply = network->post(request, payload);
        QNetworkReply* reply = call->reply;
        call->bounded = bound(reply, ChatClient::streamedReplyBytes, call->deadline);
        // With the reply as context, both handlers run on the reading thread and disappear with
        // the reply.
        connect(reply, &QNetworkReply::readyRead, reply, [call]() { call->readAvailable(); });
        connect(reply, &QNetworkReply::finished, reply, [call]() { call->finished(); });
        // Weak: the token outlives the call (the session keeps a finished task), and must not keep it.
        call->token.onCancel(reply, [weak = std::weak_ptr<StreamCall>(call)]() {
            if (const std::shared_ptr<StreamCall> call = weak.lock(); call && call->reply)
                call->reply->abort();
        });
    });
}

// Answers with a status in every case; what would be an error elsewhere becomes the reason of an
// invalid key.
void ChatClient::checkKey(std::function<void(KeyStatus)> done) {
    const ApiKey key = ApiKey::fromStored(m_secrets(m_endpoint.keyAccount));
    auto answer = [this, &done](KeyStatus status) { postTo(this, [done, status]() { done(status); }); };
    auto invalid = [](const QString& reason) { return KeyStatus{KeyStatus::Kind::invalid, {}, {}, reason}; };
    if (key.state() == ApiKey::State::missing)
        return answer({});
    if (!key.isUsable())
        return answer(invalid(QStringLiteral("Key contains characters that cannot be sent.")));
    const Result<ChatEndpoint::KeyProbe> probe = m_endpoint.keyProbe();
    if (!probe)
        return answer(invalid(probe.error().message));

    QNetworkRequest request = bearerRequest(probe.value().url, key.value(), m_endpoint.keyCheckTimeout);
    QNetworkReply* reply = nullptr;
    // The probe's body picks the method: an empty one means GET, anything else is posted as JSON.
    if (probe.value().body.isEmpty()) {
        reply = m_network.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_network.post(request, probe.value().body);
    }
    // The same duration limits both silence and the whole check, so an answer that trickles in
    // cannot prolong it.
    BoundedReply* bounded = bound(reply, keyCheckBytes, m_endpoint.keyCheckTimeout);
    connect(reply, &QNetworkReply::finished, this,
            [reply, bounded, invalid, errors = m_endpoint.errors, done = std::move(done)]() {
                reply->deleteLater();
                const int status = httpStatus(*reply);
                if (status == 0 && reply->error() == QNetworkReply::NoError)
                    return done(invalid(errors->noResponseReason()));
                if (status == 0)
                    return done(invalid(QStringLiteral("Network error: ") +
                                        networkFailure(*reply, server, NetworkWording::platform).message));
                // The status alone decides whether the key is valid. A success whose body has no
                // readable "data" gives a valid key without credit numbers.
                if (!isSuccess(status))
                    return done(invalid(errors->keyReason(status)));
                // A service that reports the key's credit says it under "data".
                const QJsonObject data =
                    QJsonDocument::fromJson(bounded->read()).object().value(QLatin1String("data")).toObject();
                // Only a JSON number counts. With "limit": null the result is empty, while
                // "limit_remaining": 0 gives 0, so no limit given and nothing left stay distinct.
                auto number = [&data](const char* key) {
                    const QJsonValue value = data.value(QLatin1String(key));
                    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
                };
                done({KeyStatus::Kind::valid, number("limit_remaining"), number("limit"), {}});
            });
}

// Applies to calls made afterwards. The completion value limits silence, not total duration; the
// key check value limits both.
void ChatClient::setTimeoutsForTesting(std::chrono::milliseconds completion, std::chrono::milliseconds keyCheck) {
    m_endpoint.completionTimeout = completion;
    m_endpoint.keyCheckTimeout = keyCheck;
}

void ChatClient::setDeadlineForTesting(std::chrono::milliseconds completion) {
    m_endpoint.completionDeadline = completion;
}

} // namespace vantrel
