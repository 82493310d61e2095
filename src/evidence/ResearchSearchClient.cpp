// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchSearchClient.h"

#include "core/BoundedReply.h"
#include "core/ErrorReplyReason.h"
#include "core/NetworkFailure.h"
#include "core/Settings.h"
#include "evidence/ResearchAddress.h"
#include "evidence/ResearchReplyReader.h"
#include "evidence/ResearchTokenSet.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <algorithm>

namespace vantrel {

namespace {

// Bounds the silence within an exchange; m_requestDeadline is handed to BoundedReply beside it as
// a separate limit.
constexpr auto inactivityTimeout = std::chrono::seconds(60);
/// A search's answer holds a few dozen papers with their abstracts; far more is no answer to read.
constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;
/// An error answer is shown by its first 200 characters.
constexpr qint64 maxErrorBytes = 4 * 1024;
/// The text handed on: generous for the papers a search lists, and bounded for the parse and the panel.
constexpr qsizetype maxResultCharacters = 256 * 1024;
const QString service = QStringLiteral("The research service");
// post() reads the id back out of the message to know which answer to wait for. The two must
// differ, as an answer to searchId is also required to hold a content list.
constexpr qint64 initializeId = 1;
constexpr qint64 searchId = 2;

Error rpcError(const QString& text) { return Error::failure(QStringLiteral("Consensus error: ") + shownReason(text)); }

/// A status without a reply: the service's own reason is shown from the reply's reason field or a short plain
/// text, never another body (a proxy's page, padding).
Error httpError(int status, const QByteArray& contentType, const QByteArray& body) {
    // A body that is not valid UTF-8 gives no reason at all: both lookups below are skipped and
    // the message names the status only.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    std::optional<QString> said;
    if (!utf8.hasError())
        said = errorReplyReason(text);
    if (!utf8.hasError() && !said)
        said = plainTextReason(contentType, text);
    const QString reason = shownReason(said.value_or(QString()));
    QString message = QStringLiteral("Consensus request failed (HTTP %1).").arg(status);
    if (!reason.isEmpty())
        message += QStringLiteral(" It said: \u201C%1\u201D").arg(reason);
    return Error::failure(message + QStringLiteral(" Try the search again later."),
                          QStringLiteral("HTTP %1").arg(status));
}

/// The exchange got no HTTP answer; what libcurl said goes to the detail.
Error transportError(const QNetworkReply& reply) {
    const Error failure = networkFailure(reply, service);
    return Error::failure(failure.message +
                              (namesTheNextStep(reply) ? QString() : QStringLiteral(" Try the search again.")),
                          failure.detail);
}

// The end of a refused access token when the caller allowed no refresh, or when the one refresh
// has been spent.
Error sessionExpiredError() {
    return Error::failure(QStringLiteral("Consensus session expired. Reconnect in Settings \u25B8 Integrations."));
}

// An enterprise key is never refreshed here, so its refusal ends the search at once.
Error keyRejectedError() {
    return Error::failure(
        QStringLiteral("Consensus rejected the enterprise key. Check it in Settings \u25B8 Integrations."));
}

Error unusableTokenError() {
    return Error::failure(
        QStringLiteral("The Consensus sign-in holds an unusable token. Reconnect in Settings \u25B8 Integrations."));
}

Error rateLimitedError(const QString& host) {
    return Error::failure(
        QStringLiteral("Consensus search limit reached — it resets monthly. Upgrade at %1 for more searches.")
            .arg(host));
}

// A redirect points to a wrong address in the settings, so waiting would not help; the other
// refusals advise a later try.
Error refusedError(const BoundedReply::Refusal& refusal) {
    const QString next = refusal.kind == BoundedReply::Refusal::Kind::redirected
                             ? QStringLiteral(" Check its address in Settings \u25B8 Integrations.")
                             : QStringLiteral(" Try the search again later.");
    return Error::failure(refusal.message(service) + next, refusal.detail);
}

// An empty setting gets the explanation of what to set up, anything else that endpoint() refused
// the note about https.
Error badEndpointError(const QUrl& mcpBaseUrl) {
    if (mcpBaseUrl.isEmpty())
        return Error::failure(ResearchAddress::notSetUp());
    return Error::failure(QStringLiteral("The research service's address must be an https:// address. "
                                         "Check it in Settings \u25B8 Integrations."));
}

} // namespace

/// One step's outcome: the reply object, a failure, or the service's refusal of the bearer.
struct ResearchSearchClient::Step {
    // All three members stay unset for a notification that got an HTTP answer: there is no reply
    // to hand on, yet the search may continue.
    std::optional<QJsonObject> reply;
    std::optional<Error> error;
    bool unauthorized = false;

    static Step failure(Error error) { return {std::nullopt, std::move(error), false}; }
};

// The state of one search, shared by the callbacks of its steps, which keep it alive until the
// last of them is gone. Each call of search() makes its own, so searches do not mix their
// credentials or sessions.
struct ResearchSearchClient::Search {
    QUrl endpoint;
    QString host;
    QString query;
    // Whether a refused access token may still be refreshed. run() clears it after a refresh, so a
    // search refreshes at most once.
    bool retryAfterUnauthorized = false;
    CancelToken token;
    std::function<void(Result<QString>)> done;
    ResearchCredential credential;
    // Taken from the answer to initialize and sent with the later requests; empty when the server
    // gave none, and the header is then left out.
    QByteArray sessionId;
    bool finished = false;

    // The first result wins. The flag is set before `done` runs, so a callback that leads back
    // here cannot report twice.
    void finish(Result<QString> result) {
        if (finished)
            return;
        finished = true;
        done(std::move(result));
    }
};

ResearchSearchClient::ResearchSearchClient(QNetworkAccessManager& network, const Settings& settings,
                                           ResearchTokenSource tokens, QObject* parent, LoopbackHttp loopbackHttp,
                                           std::chrono::milliseconds requestDeadline)
    : QObject(parent), m_network(network), m_settings(settings), m_tokens(std::move(tokens)),
      m_loopbackHttp(loopbackHttp), m_requestDeadline(requestDeadline) {}

// The address goes back to encoded text so that parse() applies its rules to it; a base path of
// "/v1/" gives "/v1/mcp".
std::optional<QUrl> ResearchSearchClient::endpoint(const QUrl& mcpBaseUrl, LoopbackHttp loopbackHttp) {
    const std::optional<QUrl> base = ResearchAddress::parse(mcpBaseUrl.toString(QUrl::FullyEncoded), loopbackHttp);
    if (!base)
        return std::nullopt;
    return ResearchAddress::append(*base, QStringLiteral("/mcp"));
}

QJsonObject ResearchSearchClient::initializeRequest() {
    const QString version = QCoreApplication::applicationVersion();
    return QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), initializeId},
        {QStringLiteral("method"), QStringLiteral("initialize")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("protocolVersion"), QStringLiteral("2025-03-26")},
                     {QStringLiteral("capabilities"), QJsonObject()},
                     {QStringLiteral("clientInfo"),
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Vantrel")},
                                  {QStringLiteral("version"), version.isEmpty() ? QStringLiteral("dev") : version}}}}},
    };
}

// Only the query varies; the medical mode and the exclusion of preprints are on for every search.
QJsonObject ResearchSearchClient::searchRequest(const QString& query) {
    return QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), searchId},
        {QStringLiteral("method"), QStringLiteral("tools/call")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("search")},
                     {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("query"), query},
                                                               {QStringLiteral("medical_mode"), true},
                                                               {QStringLiteral("exclude_preprints"), true}}}}},
    };
}

// Joins the text items of a reply's content list, one below the other. A missing or wrongly typed
// result or content reads as empty in Qt's JSON classes and gives an empty string. post() also
// uses this for the reason of a failed tool.
QString ResearchSearchClient::resultText(const QJsonObject& reply) {
    QString texts;
    const QJsonValue content = reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("content"));
    for (const QJsonValue& item : content.toArray()) {
        const QJsonValue text = item.toObject().value(QStringLiteral("text"));
        // Items without a text are passed over and leave no blank line.
        if (!text.isString())
            continue;
        if (!texts.isEmpty())
            texts.append(QLatin1Char('\n'));
        texts.append(text.toString());
        // Checked after each item, so nothing more is appended once the bound of 262144 characters
        // is passed.
        if (texts.size() > maxResultCharacters) {
            // Cut after the last whole line that fits, so no paper line is left half.
            const qsizetype lastLine = texts.lastIndexOf(QLatin1Char('\n'), maxResultCharacters);
            // With the last line break at 262100 the text is cut to 262100 characters, the break
            // itself dropped. With no break, or only one at position 0, which would leave nothing,
            // the cut is at the bound itself.
            qsizetype end = lastLine > 0 ? lastLine : maxResultCharacters;
            // A character outside the basic plane takes two UTF-16 units; a cut between them would
            // leave an invalid half at the end. `end` is at least 1 here, so the index is valid.
            if (texts.at(end - 1).isHighSurrogate())
                --end;
            texts.truncate(end);
            break;
        }
    }
    return texts;
}

void ResearchSearchClient::search(const QString& query, bool retryAfterUnauthorized, const CancelToken& token,
                                  std::function<void(Result<QString>)> done) {
    // Read anew for every search, so a changed setting takes effect with the next one.
    const QUrl mcpBaseUrl(m_settings.value(SettingsKeys::researchMcpBaseUrl).trimmed(), QUrl::StrictMode);
    auto search = std::make_shared<Search>();
    search->host = mcpBaseUrl.host();
    search->query = query;
    search->retryAfterUnauthorized = retryAfterUnauthorized;
    search->token = token;
    search->done = std::move(done);
    const std::optional<QUrl> url = endpoint(mcpBaseUrl, m_loopbackHttp);
    // Even this early failure is posted, so that `done` does not run before search() has returned.
    if (!url)
        return postTo(this, [search, error = badEndpointError(mcpBaseUrl)] { search->finish(error); });
    search->endpoint = *url;
    run(search);
}

// Runs the steps in turn, each started from the callback of the one before: credential,
// initialize, the initialized notification, then the search itself. After a refresh it is called
// again with the same Search and starts over from the credential.
void ResearchSearchClient::run(std::shared_ptr<Search> search) {
    // Each step's callback asks this first, so that a cancellation wins over whatever the step
    // itself brought.
    const auto stopped = [search] {
        if (search->token.isCancelled())
            search->finish(Error::cancelled());
        return search->finished;
    };
    // A failed step ends the search, except that a refused access token earns one refresh and a fresh start.
    const auto failed = [this, search](const Step& step) {
        // True means that the chain must not go on. A step with neither an error nor a refusal
        // passes, which is how the notification's empty step gets through.
        if (!step.unauthorized) {
            if (step.error)
                search->finish(*step.error);
            return step.error.has_value();
        }
        // The key is looked at first, since the permission to retry is about access tokens and
        // must not start a refresh for a key.
        if (search->credential.enterpriseKey)
            search->finish(keyRejectedError());
        else if (!search->retryAfterUnauthorized)
            search->finish(sessionExpiredError());
        else
            m_tokens.refresh([this, search](Result<void> refreshed) {
                // The refresh takes its own time, and a search cancelled meanwhile must not start
                // again.
                if (search->token.isCancelled())
                    return search->finish(Error::cancelled());
                if (!refreshed)
                    return search->finish(refreshed.error());
                // Cleared before the restart: a second 401 then ends in sessionExpiredError()
                // instead of refreshing for ever.
                search->retryAfterUnauthorized = false;
                run(search);
            });
        // Also true while a refresh is under way: this chain ends here and the restarted run()
        // builds a new one.
        return true;
    };

    m_tokens.validCredential([this, search, stopped, failed](Result<ResearchCredential> credential) {
        if (stopped())
            return;
        if (!credential)
            return search->finish(credential.error());
        search->credential = credential.value();
        // The bearer is about to go into a raw header; one that does not pass ends the search
        // before any request is sent.
        const std::optional<QString> bearer = headerSafeToken(search->credential.bearer);
        if (!bearer)
            return search->finish(unusableTokenError());
        search->credential.bearer = *bearer;
        // A restart opens a new session, so its initialize must not carry the id of the session
        // before it.
        search->sessionId.clear();
        post(search, initializeRequest(), [this, search, stopped, failed](const Step& initialized) {
            if (stopped() || failed(initialized))
                return;
            // Without an "id" this is a notification, and post() expects no reply to it.
            const QJsonObject notification{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                           {QStringLiteral("method"), QStringLiteral("notifications/initialized")}};
            post(search, notification, [this, search, stopped, failed](const Step& notified) {
                if (stopped() || failed(notified))
                    return;
                post(search, searchRequest(search->query), [search, stopped, failed](const Step& answered) {
                    if (stopped() || failed(answered))
                        return;
                    // The reply can be dereferenced: for a message with an id, post() gives a
                    // reply, an error or the unauthorized flag, and failed() has dealt with the
                    // last two.
                    search->finish(resultText(*answered.reply));
                });
            });
        });
    });
}

// Sends one message and calls `done` once with its outcome. The outcome can come from readyRead,
// as soon as the reply is complete within the stream, or from finished, which also handles every
// failure; both go through `answer`.
void ResearchSearchClient::post(const std::shared_ptr<Search>& search, const QJsonObject& message,
                                std::function<void(Step)> done) {
    QNetworkRequest request(search->endpoint);
    BoundedReply::bindToOrigin(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json, text/event-stream");
    // run() has already put the bearer through headerSafeToken().
    request.setRawHeader("Authorization", "Bearer " + search->credential.bearer.toUtf8());
    if (!search->sessionId.isEmpty())
        request.setRawHeader("Mcp-Session-Id", search->sessionId);
    QNetworkReply* reply = m_network.post(request, QJsonDocument(message).toJson(QJsonDocument::Compact));
    BoundedReply::Limits limits;
    limits.maxBytes = maxAnswerBytes;
    limits.maxErrorBytes = maxErrorBytes;
    limits.inactivity = inactivityTimeout;
    limits.deadline = m_requestDeadline;
    BoundedReply* bounded = BoundedReply::attach(reply, limits);

    // In JSON-RPC a message without an id is a notification and gets no answer.
    const bool expectsReply = message.contains(QStringLiteral("id"));
    const bool initializing = message.value(QStringLiteral("method")).toString() == QLatin1String("initialize");
    // The -1 stands in for a notification's missing id; the reader is not fed in that case.
    auto reader = std::make_shared<ResearchReplyReader>(message.value(QStringLiteral("id")).toInteger(-1));
    // Shared because both signal handlers hold copies of `answer` and must see the same flag.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [reply, answered, initializing, search, done = std::move(done)](Step step) {
        // The flag is set before the abort below, since abort() can emit finished at once; that
        // handler then finds the flag and returns.
        if (*answered)
            return;
        *answered = true;
        // Read while the reply is still in hand, and only from initialize, so a later answer
        // cannot replace the session.
        if (initializing)
            search->sessionId = reply->rawHeader("Mcp-Session-Id");
        reply->abort(); // leaves a stream the server keeps open; a finished reply is unaffected
        reply->deleteLater();
        done(std::move(step));
    };
    const bool searching = message.value(QStringLiteral("id")).toInteger(-1) == searchId;
    // Turns a JSON-RPC object into a step. An error member is looked at first, then the shape of
    // the result, and last the flag a failed tool sets inside an otherwise valid result.
    const auto fromReply = [searching](const QJsonObject& object) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonValue text = error.toObject().value(QStringLiteral("message"));
            // The code is shown only when the error brings no message text.
            const QJsonValue code = error.toObject().value(QStringLiteral("code"));
            return Step::failure(rpcError(text.isString() ? text.toString()
                                          : code.isDouble()
                                              ? QStringLiteral("the service reported error %1").arg(code.toInteger())
                                              : QStringLiteral("the service reported an error")));
        }
        // Any other JSON (a proxy's status page, a reply of another protocol) would read as a search that found
        // nothing.
        if (!object.value(QStringLiteral("result")).isObject())
            return Step::failure(rpcError(QStringLiteral("the answer is not a JSON-RPC reply")));
        const QJsonObject result = object.value(QStringLiteral("result")).toObject();
        // Asked of the search only, as the result of initialize need not hold a content list.
        // Without this check resultText() would turn the gap into an empty search result.
        if (searching && !result.value(QStringLiteral("content")).isArray())
            return Step::failure(rpcError(QStringLiteral("the search answer holds no content list")));
        // A tool that failed answers with a result flagged as an error; its text says why.
        if (result.value(QStringLiteral("isError")).toBool()) {
            const QString text = resultText(object);
            return Step::failure(rpcError(text.isEmpty() ? QStringLiteral("the search tool failed") : text));
        }
        return Step{object, std::nullopt, false};
    };
    // Asked anew at each use, as the status is not known before the answer's head arrives; until
    // then the value is invalid and reads as 0.
    const auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };

    // The abort ends the reply, and the finished handler below reports it as a cancellation.
    search->token.onCancel(reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::readyRead, this, [bounded, reader, answer, fromReply, status, expectsReply] {
        if (!expectsReply || status().toInt() != 200)
            return; // other bodies are read whole when the reply ends
        // An event stream is answered from here, without waiting for the server to close it. What
        // does not yet hold the reply stays in the reader for the next call.
        if (const std::optional<QJsonObject> object = reader->feed(bounded->read()))
            answer(fromReply(*object));
    });
    connect(reply, &QNetworkReply::finished, this,
            [reply, bounded, reader, answered, answer, fromReply, status, expectsReply, search] {
                if (*answered)
                    return;
                // The order of these checks matters. A cancelled reply was aborted and would look
                // like a network failure further down, so the cancellation is asked for first, and
                // a refusal by BoundedReply next.
                if (search->token.isCancelled())
                    return answer(Step::failure(Error::cancelled()));
                if (const std::optional<BoundedReply::Refusal>& refusal = bounded->refusal())
                    return answer(Step::failure(refusedError(*refusal)));
                const QVariant code = status();
                // An answer whose head came but whose body broke off or could not be read is no answer either.
                const bool broken = reply->error() == QNetworkReply::ProtocolFailure ||
                                    reply->error() == QNetworkReply::RemoteHostClosedError;
                // With a status of 400 or more a broken body does not count: a 401 cut short still
                // leads to the refresh, while a 200 cut short is a transport failure.
                if (!code.isValid() || (broken && code.toInt() < 400))
                    return answer(Step::failure(transportError(*reply)));
                // Even a 401 here lets the chain go on to the search request.
                if (!expectsReply)
                    return answer(Step{}); // the notification's status and body do not matter
                // No error is set: whether this means a refresh, an expired session or a rejected
                // key is for run() to decide.
                if (code.toInt() == 401)
                    return answer(Step{std::nullopt, std::nullopt, true});
                if (code.toInt() == 429)
                    return answer(Step::failure(rateLimitedError(search->host)));
                if (code.toInt() != 200)
                    return answer(
                        Step::failure(httpError(code.toInt(), reply->rawHeader("Content-Type"), bounded->read())));
                // Only the bytes that readyRead has not taken yet; the reader holds the earlier
                // ones. If no complete data line has the reply, finish() tries the body as one
                // object and then its last unterminated line.
                std::optional<QJsonObject> object = reader->feed(bounded->read());
                if (!object)
                    object = reader->finish();
                answer(object ? fromReply(*object) : Step::failure(rpcError(QStringLiteral("unparseable response"))));
            });
}

} // namespace vantrel
