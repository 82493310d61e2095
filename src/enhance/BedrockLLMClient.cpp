// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/BedrockLLMClient.h"

#include "core/Log.h"
#include "core/LoopbackHost.h"
#include "core/Settings.h"
#include "enhance/BearerRequest.h"
#include "enhance/BedrockStreamParser.h"
#include "enhance/StreamingTextPacer.h"
#include "enhance/TransportError.h"
#include "records/EnhanceBackEnd.h"
#include "core/KeychainAccounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace vantrel {

namespace {

// Streams chat completions from the Bedrock proxy and tests a stored key with a tiny request.
// enhance() checks key, address and cancellation on the calling thread, then posts the request to
// a network manager living on m_streamThread. There a StreamCall feeds the reply to a parser until
// it finishes or fails. Callbacks and the one final result are posted back to the client's thread,
// so callers never run on the reading thread. testConnection() stays off that thread and uses
// m_network instead.
bool isAcceptableEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

// Adds the slash only when it is lacking: a base path of "/" gives "/v1/chat/completions", and
// "/api" gives "/api/v1/chat/completions".
QUrl appendingPathComponent(QUrl base, const QString& component) {
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + component);
    return base;
}

QNetworkRequest jsonPost(const QUrl& url, const QString& apiKey, std::chrono::milliseconds timeout) {
    QNetworkRequest request = bearerRequest(url, apiKey, timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// A redirect status such as 302 counts as a failure here, so its body is never fed to the stream
// parser.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

/// One streamed call: the reply, what was read so far, and whether the completion already ran.
struct StreamCall {
    // Turns null when the reply is deleted, which is why complete() and the cancel handler test it
    // before use.
    QPointer<QNetworkReply> reply;
    std::unique_ptr<BedrockStreamParser> parser;
    // Gathers the body of a non-2xx answer across several reads; it is evaluated only once the
    // reply has finished.
    QByteArray errorBody;
    CancelToken token;
    std::function<void(Result<BedrockLLMClient::Reply>)> done;
    bool completed = false;

    // Every ending comes through here, and `completed` lets only the first one reach `done`. The
    // parser can finish while the connection is still open, so this may run well before the
    // reply's own finished signal.
    void complete(Result<BedrockLLMClient::Reply> result) {
        if (completed)
            return;
        completed = true;
        if (reply) {
            // Must precede abort(), which emits finished and would otherwise call back into this
            // object.
            reply->disconnect();
            // Abort so that a stream the server leaves open after "[DONE]" does not keep the connection.
            reply->abort();
            // Deferred because this usually runs inside one of the reply's own signals, where
            // deleting it at once would be unsafe.
            reply->deleteLater();
        }
        done(std::move(result));
    }

    // Does nothing while the parser is still reading, so it can be called after each chunk.
    void completeFromParser() {
        if (parser->state() == BedrockStreamParser::State::finished) {
            log::printDebugLine(QStringLiteral("BedrockLLMClient.enhance() succeeded (streamed %1 chars)")
                                    .arg(parser->text().size()));
            complete(BedrockLLMClient::Reply{parser->text(), parser->modelName()});
        } else if (parser->state() == BedrockStreamParser::State::failed) {
            complete(*parser->error());
        }
    }

    void readAvailable() {
        // The headers have arrived by the time there is data to read, so the status already tells
        // whether these bytes are stream events or an error body.
        const int status = httpStatus(*reply);
        if (!isSuccess(status)) {
            errorBody += reply->readAll();
            return;
        }
        parser->feed(reply->readAll());
        completeFromParser();
    }

    void finished() {
        if (completed)
            return;
        const int status = httpStatus(*reply);
        // Status 0 means no HTTP answer came; a 2xx status with an error means the stream broke
        // off midway. Other statuses are handled below even though Qt sets an error for them too,
        // since the status and body say more than a transport error would.
        if (status == 0 || (isSuccess(status) && reply->error() != QNetworkReply::NoError)) {
            complete(transportError(*reply, token));
            return;
        }
        if (!isSuccess(status)) {
            errorBody += reply->readAll();
            log::printDebugLine(QStringLiteral("BedrockLLMClient.enhance() failed with HTTP %1").arg(status));
            const QString body = QString::fromUtf8(errorBody);
            // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different
            // bytes. Such a body is passed on as empty, and the message falls back to its standard
            // wording.
            const bool validUtf8 = body.toUtf8() == errorBody;
            complete(BedrockLLMClient::httpStatusError(status, validUtf8 ? body : QString()));
            return;
        }
        parser->feed(reply->readAll());
        // finish() tells the parser that no more bytes will come. It is skipped when the last
        // bytes already settled the outcome, so that outcome stands.
        if (parser->state() == BedrockStreamParser::State::reading)
            parser->finish();
        completeFromParser();
    }
};

} // namespace

BedrockLLMClient::BedrockLLMClient(Settings& settings, SecretLookup secrets, QObject* parent)
    : QObject(parent), m_settings(settings), m_secrets(std::move(secrets)) {
    m_streamThread.setObjectName(QStringLiteral("Bedrock stream"));
}

BedrockLLMClient::~BedrockLLMClient() {
    // Nothing posts to this client once the thread has ended; its network and replies go with it.
    m_streamThread.quit();
    // Blocks until the reading thread has ended, because a QThread must not be destroyed while
    // running. Returns at once if no enhance ever started it.
    m_streamThread.wait();
}

// Creates the manager and starts the thread on the first enhance, and reuses both afterwards. The
// check takes no lock, so calls must all come from one thread.
QNetworkAccessManager* BedrockLLMClient::streamNetwork() {
    if (!m_streamNetwork) {
        // Made without a parent, because Qt refuses to move an object that has one to another
        // thread.
        m_streamNetwork = new QNetworkAccessManager;
        m_streamNetwork->moveToThread(&m_streamThread);
        // Connected before the thread starts. Deferred deletion lets the manager and its replies
        // be destroyed on the thread they live on as it ends.
        connect(&m_streamThread, &QThread::finished, m_streamNetwork, &QObject::deleteLater);
        m_streamThread.start();
    }
    return m_streamNetwork;
}

QUrl BedrockLLMClient::defaultEndpoint() { return QUrl(QStringLiteral("https://bedrock-proxy.vantrel.app/")); }

// Reads the setting on each call, so a changed override applies from the next request. A blank
// override means the default endpoint; one that is refused is an error and never falls back to the
// default, so a mistyped address does not quietly send text elsewhere.
Result<QUrl> BedrockLLMClient::chatCompletionsUrl() const {
    const QString override = m_settings.stringValue(SettingsKeys::bedrockEndpointOverride).trimmed();
    QUrl base = defaultEndpoint();
    if (!override.isEmpty()) {
        // Strict mode makes a malformed address invalid instead of letting Qt repair it into
        // something the user did not write.
        base = QUrl(override, QUrl::StrictMode);
        if (!isAcceptableEndpoint(base))
            return invalidEndpointError();
    }
    return appendingPathComponent(base, QStringLiteral("v1/chat/completions"));
}

void BedrockLLMClient::enhance(EnhanceRequest request, const CancelToken& token,
                               std::function<void(Result<Reply>)> done) {
    log::printDebugLine(QStringLiteral("BedrockLLMClient.enhance() requested with model %1 and transcript length %2")
                            .arg(request.modelId)
                            .arg(request.transcript.size()));
    // Holds `done` by reference, so it may only be called before enhance() returns and before
    // `done` is moved below. The posted function has its own copy.
    auto fail = [this, &done](Error error) { postTo(this, [done, error]() { done(error); }); };
    // Has to come before the header check, which refuses an empty key as well and would report it
    // as containing bad characters.
    if (request.apiKey.isEmpty()) {
        log::printDebugLine(QStringLiteral("BedrockLLMClient.enhance() aborted: missing API key"));
        return fail(missingAPIKeyError());
    }
    if (!ApiKey::isHeaderSafe(request.apiKey))
        return fail(unusableAPIKeyError());
    const Result<QUrl> url = chatCompletionsUrl();
    if (!url)
        return fail(url.error());
    // Last check before anything is set up: a request already cancelled creates no pacer and does
    // not start the thread.
    if (token.isCancelled())
        return fail(Error::cancelled());

    QNetworkRequest httpRequest = jsonPost(url.value(), request.apiKey, m_enhanceTimeout);
    httpRequest.setRawHeader("Accept", "text/event-stream");
    const QJsonObject body{
        {QStringLiteral("model"), request.modelId},
        {QStringLiteral("temperature"), request.temperature},
        {QStringLiteral("stream"), true},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), request.systemPrompt}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), request.transcript}}}},
    };

    // The call lives on the reading thread; what it passes on is posted back here, in order. A post can wait
    // behind other events and then arrive close to the next: the partial texts are paced again on arrival, so
    // they still come at most every 0.08 s. Nothing is posted after the completion, which ends the pacing.
    StreamingTextPacer* pacer = nullptr;
    if (request.onPartialText)
        pacer = new StreamingTextPacer([onPartialText = std::move(request.onPartialText)](const std::optional<QString>& text) {
            if (text)
                onPartialText(*text);
        }, {}, this);
    BedrockStreamParser::Callbacks relayed;
    if (request.onFirstToken)
        relayed.onFirstToken = [this, onFirstToken = std::move(request.onFirstToken)] { postTo(this, onFirstToken); };
    if (pacer)
        relayed.onPartialText = [pacer](const QString& text) { postTo(pacer, [pacer, text] { pacer->offer(text); }); };
    auto call = std::make_shared<StreamCall>();
    call->token = token;
    // Called on the reading thread, it only posts. On the client's thread the pacer is deleted
    // before `done` runs, so no held-back partial text can follow the final result.
    call->done = [this, pacer, done = std::move(done)](Result<Reply> result) {
        postTo(this, [pacer, done, result = std::move(result)]() mutable {
            delete pacer;
            done(std::move(result));
        });
    };
    call->parser = std::make_unique<BedrockStreamParser>(request.modelId, std::move(relayed));
    QNetworkAccessManager* network = streamNetwork();
    // The manager may only be used on its own thread, so post() has to run there. The body is
    // serialized here beforehand, and the shared call is kept alive by the functions that capture
    // it.
    postTo(network, [network, call, httpRequest, payload = QJsonDocument(body).toJson(QJsonDocument::Compact)] {
        call->reply = network->post(httpRequest, payload);
        QNetworkReply* reply = call->reply;
        watchRequestSent(reply);
        // With the reply as context, both handlers run on the reading thread, so StreamCall's
        // fields need no lock.
        connect(reply, &QNetworkReply::readyRead, reply, [call]() { call->readAvailable(); });
        connect(reply, &QNetworkReply::finished, reply, [call]() { call->finished(); });
        // Only aborts. The reply then emits finished, and finished() reports the outcome through
        // the usual path, handing the token to transportError().
        call->token.onCancel(reply, [call]() {
            if (call->reply)
                call->reply->abort();
        });
    });
}

// Reads the stored key itself, whereas enhance() gets one in its request. Problems found before
// sending are posted to `done`; the rest are answered when the reply finishes. The failures come
// as a KeyStatus with a short text, not as an Error.
void BedrockLLMClient::testConnection(std::function<void(KeyStatus)> done) {
    const std::optional<QString> stored = m_secrets(QString(KeychainAccounts::bedrockApiKey));
    const ApiKey key = ApiKey::fromStored(stored);
    auto answer = [this, &done](KeyStatus status) { postTo(this, [done, status]() { done(status); }); };
    if (key.state() == ApiKey::State::missing)
        return answer({KeyStatus::Kind::missing, {}});
    if (!key.isUsable())
        return answer({KeyStatus::Kind::invalid, QStringLiteral("Key contains characters that cannot be sent.")});
    const Result<QUrl> url = chatCompletionsUrl();
    if (!url)
        return answer({KeyStatus::Kind::invalid, QStringLiteral("Endpoint must be an https address.")});

    // One word in and at most one token out keep the test small. It does not ask for a stream, as
    // only the status matters.
    const QJsonObject body{
        {QStringLiteral("model"), enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId},
        {QStringLiteral("max_tokens"), 1},
        {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                            {QStringLiteral("content"), QStringLiteral("ping")}}}},
    };
    QNetworkReply* reply =
        m_network.post(jsonPost(url.value(), key.value(), m_testTimeout), QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)]() {
        reply->deleteLater();
        const int status = httpStatus(*reply);
        // Status 0 has two cases: without a network error there is nothing more to report, while
        // with one its message is appended. The fresh token is there because this test takes none
        // from its caller.
        if (status == 0 && reply->error() == QNetworkReply::NoError) {
            done({KeyStatus::Kind::invalid, QStringLiteral("No response from Bedrock endpoint.")});
        } else if (status == 0) {
            done({KeyStatus::Kind::invalid, QStringLiteral("Network error: ") + transportError(*reply, CancelToken()).message});
        } else if (isSuccess(status)) {
            // Any 2xx proves that the key was accepted; the body is not read.
            done({KeyStatus::Kind::valid, {}});
        } else if (status == 401 || status == 403) {
            done({KeyStatus::Kind::invalid, QStringLiteral("Key rejected \u2014 check the value in Settings.")});
        } else if (status == 429) {
            done({KeyStatus::Kind::invalid, QStringLiteral("Rate limited \u2014 try again shortly.")});
        } else {
            done({KeyStatus::Kind::invalid, QStringLiteral("Endpoint returned HTTP %1.").arg(status)});
        }
    });
}

Error BedrockLLMClient::missingAPIKeyError() {
    return Error::failure(QStringLiteral("No Bedrock API key set. Add one in Settings \u25B8 LLM to enable the "
                                         "AWS Bedrock (AU) backend."),
                          QStringLiteral("missing API key"));
}

Error BedrockLLMClient::unusableAPIKeyError() {
    return Error::failure(QStringLiteral("The stored Bedrock API key contains characters that cannot be sent. Enter it "
                                         "again in Settings \u25B8 LLM \u2014 the transcript was not enhanced."),
                          QStringLiteral("API key with control or non-ASCII characters"));
}

Error BedrockLLMClient::malformedResponseError() {
    return Error::failure(QStringLiteral("Bedrock returned an unexpected response. The transcript was not enhanced."),
                          QStringLiteral("malformed response"));
}

Error BedrockLLMClient::cutOffReplyError() {
    return Error::failure(QStringLiteral("Bedrock's reply was cut off before it finished, so the note would be incomplete. "
                                         "The transcript was not enhanced."),
                          QStringLiteral("reply cut off"));
}

Error BedrockLLMClient::withheldReplyError() {
    return Error::failure(QStringLiteral("Bedrock withheld the reply: the service's content filter stopped it. The "
                                         "transcript was not enhanced."),
                          QStringLiteral("finish_reason content_filter"));
}

Error BedrockLLMClient::oversizedLineError() {
    return Error::failure(QStringLiteral("Bedrock sent a reply line longer than 1 MiB, which cannot be read. The "
                                         "transcript was not enhanced."),
                          QStringLiteral("stream line over 1 MiB"));
}

Error BedrockLLMClient::invalidEndpointError() {
    return Error::failure(QStringLiteral("The Bedrock endpoint set as bedrockEndpointOverride in Vantrel.conf is not a "
                                         "secure https address. Correct or remove that line \u2014 the transcript was not "
                                         "enhanced."),
                          QStringLiteral("endpoint override refused"));
}

// Uses the body only for 401 and 403, where the server's own message replaces the general hint.
// For example, 403 with {"error":{"message":"Key expired."}} gives "Bedrock rejected the request
// (HTTP 403). Key expired. The transcript was not enhanced."
Error BedrockLLMClient::httpStatusError(int status, const QString& body) {
    const QString detail = QStringLiteral("HTTP %1").arg(status);
    if (status == 401 || status == 403) {
        QString reason = QStringLiteral("Check the API key in Settings \u25B8 LLM.");
        const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
        // An empty or non-JSON body gives empty objects and an undefined value here, so the hint
        // above is kept.
        const QJsonValue message = document.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        if (document.isObject() && message.isString())
            reason = message.toString();
        // Both values go into one arg() call, which fills them in a single pass; a "%1" inside the
        // server's message is therefore left as text.
        return Error::failure(QStringLiteral("Bedrock rejected the request (HTTP %1). %2 The transcript was not enhanced.")
                                  .arg(QString::number(status), reason),
                              detail);
    }
    if (status == 429)
        return Error::failure(QStringLiteral("Bedrock rate limit reached. Wait a moment and try again \u2014 the "
                                             "transcript was not enhanced."),
                              detail);
    return Error::failure(
        QStringLiteral("Bedrock request failed (HTTP %1). The transcript was not enhanced.").arg(status), detail);
}

// Affects only requests started afterwards, since each request takes its timeout when it is built.
void BedrockLLMClient::setTimeoutsForTesting(std::chrono::milliseconds enhance, std::chrono::milliseconds test) {
    m_enhanceTimeout = enhance;
    m_testTimeout = test;
}

} // namespace vantrel
