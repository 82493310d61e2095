// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessMemory.h"
#include "core/BoundedNetwork.h"
#include "core/Settings.h"
#include "evidence/ResearchAddress.h"
#include "evidence/ResearchReplyReader.h"
#include "evidence/ResearchSearchClient.h"
#include "support/BrokenHttpAnswers.h"
#include "support/LoopbackServer.h"
#include "support/RawHttpPeer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

/// How a scripted answer misbehaves.
enum class Hostile {
    // serve() sends the body in the ordinary way, or as a held-open stream when holdOpen is set.
    none,
    redirectAway, ///< 307 to the same path on another server
    redirectHome, ///< 307 to the endpoint itself
    endless,      ///< the body, sent again and again without end
    drip,         ///< the body a byte at a time, one every 100 ms
    late,         ///< the whole body after 400 ms
};

/// One scripted answer of the fake research service.
struct Answer {
    // The helpers and many rows fill this struct by position, so the order of the fields is part
    // of what they mean. A new field belongs at the end with a default, or existing initializers
    // would shift.
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    bool holdOpen = false; ///< an event stream the server does not end
    // Sent as the Mcp-Session-Id header; when empty, the header is left out altogether.
    std::string sessionId;
    Hostile hostile = Hostile::none;
    std::string challenge{}; ///< a header that asks for credentials, with the value "Bearer"
};

/// The client's budget for one answer, which the rows pass by a byte.
constexpr qsizetype answerBudget = 4 * 1024 * 1024;

// Compact output has no line breaks, so the result also fits on a single "data:" line of an event
// stream.
std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The id has to be the one the client used: 1 for initialize and 2 for the tool call. A reply with
// another id is not taken as the answer.
QJsonObject response(qint64 id, const QJsonObject& result) {
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("result"), result}};
}

// The isError field appears only when it is true, so ordinary results also show that the client
// copes with its absence.
QJsonObject toolResult(const QJsonArray& content, bool isError = false) {
    QJsonObject result{{QStringLiteral("content"), content}};
    if (isError)
        result.insert(QStringLiteral("isError"), true);
    return result;
}

QJsonObject textItem(const QString& text) {
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

// Answers the first request of a search, hence id 1. Without a session id the client has none to
// repeat on later requests.
Answer initialized(const std::string& sessionId = {}) {
    return {200, "application/json", json(response(1, {{QStringLiteral("serverInfo"), QJsonObject()}})), false,
            sessionId};
}
// The reply to the initialized notification, which has no id and so gets no JSON-RPC body. Scripts
// place it between initialize and the tool call.
Answer accepted() { return {202, "application/json", "", false, {}}; }
Answer found(const QString& text) {
    // Uses id 2, so it only works as the third answer of a search, or the third after a retry has
    // started over.
    return {200, "application/json", json(response(2, toolResult({textItem(text)}))), false, {}};
}
Answer status(int code, const std::string& body = {}) { return {code, "application/json", body, false, {}}; }
Answer hostile(Hostile how, int code = 200, const std::string& body = {},
               const std::string& type = "application/json") {
    // The challenge keeps its empty default here; signIn() sets it afterwards.
    return {code, type, body, false, {}, how};
}

/// A sign-in answer (401 or 407) whose body never ends, with `challenge` as its challenge header unless empty.
Answer signIn(int code, const std::string& challenge) {
    // The endless mode repeats this 64 KiB block, so a client that tried to read the body to its
    // end before acting on the status would never get there.
    Answer answer = hostile(Hostile::endless, code, std::string(64 * 1024, 'x'));
    answer.challenge = challenge;
    return answer;
}

/// A tool result of `count` short text items: far more lines than a search lists.
Answer manyEntries(int count) {
    QJsonArray items;
    // Zero-padding to six digits makes each line exactly 12 characters, from "paper 000000" on.
    // The bounded-search test uses that width to notice a line cut in the middle.
    for (int i = 0; i < count; ++i)
        items.append(textItem(QStringLiteral("paper %1").arg(i, 6, 10, QLatin1Char('0'))));
    return {200, "application/json", json(response(2, toolResult(items))), false, {}};
}

} // namespace

// Lets whole scripts be stored as a column of the data tables and fetched back with QFETCH.
Q_DECLARE_METATYPE(std::vector<Answer>)

class TestResearchSearchClient : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LoopbackServer> m_server;
    // The target of redirects that lead away. It runs and would answer, so that a client following
    // the redirect is caught by the requests recorded here.
    std::unique_ptr<test::LoopbackServer> m_elsewhere;
    // Read when client() builds the searcher, so a test has to change it before calling search().
    std::chrono::milliseconds m_requestDeadline = 60s;
    BoundedNetwork m_network;
    QTemporaryDir m_folder;
    // Built from m_folder, which must therefore stay declared above it.
    Settings m_settings{m_folder.filePath(QStringLiteral("settings.ini"))};
    // The HTTP handlers take answers on the server's threads while the test thread writes the
    // script.
    std::mutex m_mutex;
    std::deque<Answer> m_answers; // guarded by m_mutex
    int m_refreshes = 0;
    // When set, refresh hands this error to the client instead of success.
    std::optional<Error> m_refreshError;
    ResearchCredential m_credential{QStringLiteral("access-1"), false};

    void script(std::vector<Answer> answers) {
        // Assigning replaces the queue, so answers that an earlier search left unused do not leak
        // into the next one.
        std::lock_guard lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }

    // Registers the handler and has to run before the server starts. Each request is recorded,
    // takes the next scripted answer, gets its status and headers, and then either returns from a
    // misbehaving branch or goes on to the ordinary body.
    void serve() {
        // Handlers reach the server by its address: cleanup() nulls m_server before the server's destructor
        // stops and joins them, so a stream still open then would read a null m_server.
        test::LoopbackServer* server = m_server.get();
        server->server().Post("/base/mcp", [this, server](const httplib::Request& request, httplib::Response& reply) {
            // Recorded before anything is sent, so a test can see a request whose answer is still
            // open. The cancelling test waits for exactly that.
            server->seen(request);
            // Used when the script has run out. A request too many then meets a plain failure
            // instead of waiting for an answer.
            Answer answer = status(500, "unscripted request");
            {
                // The lock covers only taking the answer. Held through the pauses and streams
                // below, it would block script() and other handlers for as long as a slow answer
                // lasts.
                std::lock_guard lock(m_mutex);
                if (!m_answers.empty()) {
                    answer = m_answers.front();
                    m_answers.pop_front();
                }
            }
            reply.status = answer.status;
            if (!answer.sessionId.empty())
                reply.set_header("Mcp-Session-Id", answer.sessionId);
            if (!answer.challenge.empty())
                reply.set_header(answer.challenge, "Bearer");
            // none and late leave the switch and reach the ordinary body below; the redirects and
            // the two streams return here because their reply is already settled.
            switch (answer.hostile) {
            case Hostile::none:
                break;
            case Hostile::redirectAway:
            case Hostile::redirectHome:
                // The path is the same on either server, so the two redirects differ only in the
                // origin they point to.
                reply.set_header("Location", (answer.hostile == Hostile::redirectAway ? m_elsewhere.get() : server)
                                                 ->url(QStringLiteral("/base/mcp"))
                                                 .toString()
                                                 .toStdString());
                return;
            case Hostile::late:
                // A false result from pause ends the handler early instead of going on to send a
                // body.
                if (!server->pause(400ms))
                    return;
                break;
            case Hostile::endless:
            case Hostile::drip:
                // The library calls the provider after this handler has returned, so the answer is
                // captured by copy; a reference to the local would dangle.
                reply.set_chunked_content_provider(
                    answer.contentType, [server, answer](size_t, httplib::DataSink& sink) {
                        // Returning false ends the response. That happens when the pause is broken
                        // off or when a write fails because the client has gone, so the stream is
                        // endless only as long as someone listens.
                        if (answer.hostile == Hostile::endless)
                            return server->pause(1ms) && sink.write(answer.body.data(), answer.body.size());
                        return server->pause(100ms) && sink.write(answer.body.data(), 1);
                    });
                return;
            }
            if (!answer.holdOpen) {
                reply.set_content(answer.body, answer.contentType);
                return;
            }
            reply.set_chunked_content_provider(answer.contentType, [server, answer](size_t, httplib::DataSink& sink) {
                // The whole body goes out at once, then the connection stays open without further
                // data. A client that waited for the end of the stream before looking at its
                // content would hang here.
                sink.write(answer.body.data(), answer.body.size());
                while (server->pause(10ms)) {
                }
                return false;
            });
        });
    }

    std::unique_ptr<ResearchSearchClient> client() {
        ResearchTokenSource tokens;
        // Reads the member at the time of the call rather than a copy made with the client, so a
        // retry after refresh picks up the new bearer.
        tokens.validCredential = [this](std::function<void(Result<ResearchCredential>)> done) { done(m_credential); };
        tokens.refresh = [this](std::function<void(Result<void>)> done) {
            ++m_refreshes;
            // Changed before done() runs, because done() may start the retry at once and that
            // retry has to carry the second token.
            m_credential.bearer = QStringLiteral("access-2");
            if (m_refreshError)
                return done(*m_refreshError);
            done({});
        };
        // The fake service speaks plain http on the loopback address, which the client accepts
        // only with this setting.
        return std::make_unique<ResearchSearchClient>(m_network, m_settings, tokens, nullptr,
                                                      ResearchSearchClient::LoopbackHttp::allowed, m_requestDeadline);
    }

    Result<QString> search(bool retry = true, CancelToken token = {}, std::function<void()> whileRunning = {}) {
        // The client has to outlive the wait, since its requests are still running when search()
        // returns.
        const std::unique_ptr<ResearchSearchClient> searcher = client();
        std::optional<Result<QString>> outcome;
        searcher->search(QStringLiteral("statins in the elderly"), retry, token,
                         [&outcome](Result<QString> result) { outcome = std::move(result); });
        // Runs once the search has started and before the wait, which lets a test act on a request
        // in flight. It has to run the event loop itself if the search is to make progress
        // meanwhile.
        if (whileRunning)
            whileRunning();
        // Shorter than the default deadline of 60 s, so a search that hangs comes back as this
        // test error and not as the client's own timeout message.
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 10000))
            return Error::failure(QStringLiteral("test: no answer within 10 s"));
        return *outcome;
    }

    QJsonObject seenBody(size_t index) const {
        // at() throws when fewer requests arrived, so callers check the count first. A body that
        // is no JSON object gives an empty one.
        return QJsonDocument::fromJson(QByteArray::fromStdString(m_server->seenRequests().at(index).body)).object();
    }

private Q_SLOTS:
    // QTest calls this before each test function and each data row, on one shared object, so the
    // members that tests change are put back here. The settings are written after start() because
    // the address depends on the running server.
    void init() {
        m_server = std::make_unique<test::LoopbackServer>();
        serve();
        QVERIFY(m_server->start());
        m_elsewhere = std::make_unique<test::LoopbackServer>();
        // Answers with a well-formed initialize reply, so a followed redirect would not fail by
        // itself; the recorded request is what gives it away.
        m_elsewhere->server().Post(
            "/base/mcp", [elsewhere = m_elsewhere.get()](const httplib::Request& request, httplib::Response& reply) {
                elsewhere->seen(request);
                reply.set_content(json(response(1, {})), "application/json");
            });
        QVERIFY(m_elsewhere->start());
        m_requestDeadline = 60s;
        // The client appends "mcp" to the base address, so "/base/" leads to the "/base/mcp"
        // handler set up in serve().
        m_settings.setValue(SettingsKeys::researchMcpBaseUrl, m_server->url(QStringLiteral("/base/")).toString());
        m_refreshes = 0;
        m_refreshError.reset();
        m_credential = {QStringLiteral("access-1"), false};
    }

    void cleanup() {
        // This server goes first because its redirect handler reads m_elsewhere, which must exist
        // until those handlers have been joined.
        m_server.reset();
        m_elsewhere.reset();
    }

    void aSearchInitializesThenCallsTheTool() {
        // The image item between the two texts carries nothing to show. The expected result joins
        // the text items with one line break and leaves no empty line for the image.
        script({initialized("session-7"),
                accepted(),
                {200,
                 "application/json",
                 json(response(2, toolResult({textItem(QStringLiteral("1. First")),
                                              QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}},
                                              textItem(QStringLiteral("2. Second"))}))),
                 false,
                 {}}});
        const Result<QString> result = search();
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        QCOMPARE(result.value(), QStringLiteral("1. First\n2. Second"));

        const std::vector<test::LoopbackServer::Request> seen = m_server->seenRequests();
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seenBody(0).value(QStringLiteral("method")).toString(), QStringLiteral("initialize"));
        QCOMPARE(
            seenBody(0).value(QStringLiteral("params")).toObject().value(QStringLiteral("protocolVersion")).toString(),
            QStringLiteral("2025-03-26"));
        // Comparing the whole object also proves that the notification has no id, which would turn
        // it into a request expecting a reply.
        QCOMPARE(seenBody(1), (QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                           {QStringLiteral("method"), QStringLiteral("notifications/initialized")}}));
        const QJsonObject call = seenBody(2);
        QCOMPARE(call.value(QStringLiteral("id")).toInteger(), 2);
        // An exact comparison, so an argument added to or dropped from the tool call fails here.
        QCOMPARE(call.value(QStringLiteral("params")).toObject().value(QStringLiteral("arguments")).toObject(),
                 (QJsonObject{{QStringLiteral("query"), QStringLiteral("statins in the elderly")},
                              {QStringLiteral("medical_mode"), true},
                              {QStringLiteral("exclude_preprints"), true}}));
        for (const test::LoopbackServer::Request& request : seen) {
            QCOMPARE(request.header("authorization"), QByteArray("Bearer access-1"));
            QCOMPARE(request.header("accept"), QByteArray("application/json, text/event-stream"));
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        }
        // The session the server opened on initialize is named on the requests after it.
        QVERIFY(seen.at(0).header("mcp-session-id").isEmpty());
        QCOMPARE(seen.at(1).header("mcp-session-id"), QByteArray("session-7"));
        QCOMPARE(seen.at(2).header("mcp-session-id"), QByteArray("session-7"));

        // Nothing of one search is reused by the next.
        script({initialized(), accepted(), found(QStringLiteral("again"))});
        QCOMPARE(search().value(), QStringLiteral("again"));
        QCOMPARE(m_server->seenRequests().size(), size_t(6));
        // Index 4 is the second request of the second search. Its initialize reply opened no
        // session, so a header here could only be left over from session-7.
        QVERIFY(m_server->seenRequests().at(4).header("mcp-session-id").isEmpty());
    }

    void anOpenEventStreamEndsWithItsAnswer() {
        // Before the answer come a notification and a data line that is not JSON, and the answer
        // itself ends with CR LF. The client must pass over the first two and finish on the third,
        // since the stream stays open.
        const std::string stream =
            "event: message\ndata: " +
            json({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("method"), QStringLiteral("notifications/progress")}}) +
            "\n\ndata: {not json\n\ndata: " + json(response(2, toolResult({textItem("papers")}))) + "\r\n\r\n";
        script({initialized(), accepted(), {200, "text/event-stream", stream, true, {}}});
        const Result<QString> result = search();
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        QCOMPARE(result.value(), QStringLiteral("papers"));
    }

    void failuresAreDescribed_data() {
        QTest::addColumn<std::vector<Answer>>("answers");
        QTest::addColumn<QString>("message");
        const std::string longBody(300, 'x');
        // The address in the message is the host of the configured service, which is the loopback
        // server in this test.
        QTest::newRow("search limit") << std::vector<Answer>{status(429)}
                                      << "Consensus search limit reached — it resets monthly. Upgrade at 127.0.0.1 for "
                                         "more searches.";
        // A body is never pasted into the message: only the reason field of an error reply, cut at a sentence.
        QTest::newRow("server error shows none of its body")
            << std::vector<Answer>{status(500, longBody)}
            << QStringLiteral("Consensus request failed (HTTP 500). Try the search again later.");
        // The reason holds one complete sentence followed by 400 characters without an end. Only
        // the sentence survives the cut.
        QTest::newRow("server error with a long reason")
            << std::vector<Answer>{status(
                   500, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"The index is being rebuilt. )" +
                            std::string(400, 'x') + R"("}})")}
            << QStringLiteral(
                   "Consensus request failed (HTTP 500). It said: \u201CThe index is being rebuilt.\u201D Try the "
                   "search again later.");
        // A short answer in plain text is the service's own sentence; a long one or a web page is not quoted.
        QTest::newRow("maintenance in plain text")
            << std::vector<Answer>{{503,
                                    "text/plain; charset=utf-8",
                                    "Down for maintenance until 14:00 AEST. Searches resume then.\n",
                                    false,
                                    {}}}
            << QStringLiteral("Consensus request failed (HTTP 503). It said: \u201CDown for maintenance until 14:00 "
                              "AEST. Searches resume then.\u201D Try the search again later.");
        // "Down. " and 300 further characters make 306. Unlike the JSON reason above, plain text
        // that is too long is dropped whole, even though a short sentence comes first.
        QTest::newRow("plain text past 300 characters")
            << std::vector<Answer>{{503, "text/plain", "Down. " + std::string(300, 'x'), false, {}}}
            << QStringLiteral("Consensus request failed (HTTP 503). Try the search again later.");
        // The line break inside the text is what rules it out; the maintenance row above also ends
        // with one and is still quoted.
        QTest::newRow("plain text of several lines")
            << std::vector<Answer>{{503, "text/plain", "Down.\nTrace: at line 3\n", false, {}}}
            << QStringLiteral("Consensus request failed (HTTP 503). Try the search again later.");
        QTest::newRow("a web page") << std::vector<Answer>{{503, "text/html", "<h1>Down</h1>", false, {}}}
                                    << QStringLiteral("Consensus request failed (HTTP 503). Try the search again "
                                                      "later.");
        // The status that suits the notification is a failure here, because initialize needs a
        // result in its reply.
        QTest::newRow("202 to initialize") << std::vector<Answer>{status(202)}
                                           << QStringLiteral("Consensus request failed (HTTP 202). Try the search "
                                                             "again later.");
        QTest::newRow("unreadable body") << std::vector<Answer>{status(200, "<html>")}
                                         << "Consensus error: unparseable response";
        // Valid JSON, but a reply has to be an object, so it gets the same message as a body that
        // does not parse.
        QTest::newRow("JSON array") << std::vector<Answer>{status(200, "[1, 2]")}
                                    << "Consensus error: unparseable response";
        QTest::newRow("error with a message")
            << std::vector<Answer>{initialized(), accepted(),
                                   status(200,
                                          R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"bad query"}})")}
            << "Consensus error: bad query";
        // With no sentence to quote, the error code is shown so that the message still says
        // something specific.
        QTest::newRow("error without a message")
            << std::vector<Answer>{status(200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000}})")}
            << QStringLiteral("Consensus error: the service reported error -32000");
        // JSON that answers no JSON-RPC request would read as a search that found nothing.
        QTest::newRow("JSON that is no JSON-RPC reply")
            << std::vector<Answer>{initialized(), accepted(), status(200, R"({"papers":[]})")}
            << "Consensus error: the answer is not a JSON-RPC reply";
        QTest::newRow("search result without content")
            << std::vector<Answer>{initialized(), accepted(), status(200, R"({"jsonrpc":"2.0","id":2,"result":{}})")}
            << "Consensus error: the search answer holds no content list";
        // The HTTP status and the JSON-RPC reply both report success; only the isError flag makes
        // the text a failure instead of a search result.
        QTest::newRow("tool reports an error")
            << std::vector<Answer>{initialized(),
                                   accepted(),
                                   {200,
                                    "application/json",
                                    json(response(
                                        2, toolResult({textItem(QStringLiteral("Search quota exhausted"))}, true))),
                                    false,
                                    {}}}
            << "Consensus error: Search quota exhausted";
    }

    void failuresAreDescribed() {
        QFETCH(std::vector<Answer>, answers);
        QFETCH(QString, message);
        script(answers);
        const Result<QString> result = search();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, message);
        // None of these failures is a refused token, so none may use up a refresh.
        QCOMPARE(m_refreshes, 0);
    }

    // Answers no HTTP library would send: the message says what happened in plain words, never libcurl's text.
    void brokenAnswersAreDescribedPlainly_data() {
        test::addBrokenHttpAnswerRows(
            "message",
            QStringLiteral("The research service closed the connection without an answer. Try the search again."),
            QStringLiteral("The research service sent a reply that could not be read. Try the search again."));
    }
    void brokenAnswersAreDescribedPlainly() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, fill);
        QFETCH(QString, message);
        test::RawHttpPeer peer(head, fill);
        // Replaces the address that init() set, so the search talks to the raw peer and the
        // scripted server stays out of it.
        m_settings.setValue(SettingsKeys::researchMcpBaseUrl, peer.url(QStringLiteral("/base/")).toString());
        const Result<QString> result = search();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, message);
    }

    // A service that misbehaves: the search ends soon with a message that says why, holding little memory, and
    // nothing reaches another host.
    void aHostileServiceEndsTheSearchBounded_data() {
        QTest::addColumn<std::vector<Answer>>("answers");
        QTest::addColumn<QString>("message"); // empty: the search succeeds
        QTest::addColumn<int>("served");      // requests the service answered

        const QString redirected = QStringLiteral("The research service answered with a redirect to another address; "
                                                  "nothing was sent there. Check its address in Settings \u25B8 "
                                                  "Integrations.");
        const QString tooLarge = QStringLiteral(
            "The research service sent a larger answer than expected, so it was not read. Try the search again later.");
        // Lines that start with a colon are comments in an event stream and never carry an answer.
        // One line is 13 bytes, so the loop stops at 5,042 lines, or 65,546 bytes; 64 such blocks
        // pass the 4 MiB budget. The budget therefore has to count received bytes, not just usable
        // data.
        std::string keepAlives;
        while (keepAlives.size() < 64 * 1024)
            keepAlives += ": keep-alive\n";
        // A valid reply padded with blanks to 4,194,305 bytes, one more than the budget. It would
        // parse if read in full, so only its size can make it fail.
        const std::string paddedReply =
            json(response(1, {})) + std::string(answerBudget + 1 - json(response(1, {})).size(), ' ');
        QTest::newRow("redirect to another host")
            << std::vector<Answer>{hostile(Hostile::redirectAway, 307)} << redirected << 1;
        QTest::newRow("redirect within the origin")
            << std::vector<Answer>{hostile(Hostile::redirectHome, 307)} << redirected << 1;
        // The redirect comes at the third request, which shows that the rule holds for the tool
        // call and not just for initialize.
        QTest::newRow("tool call redirected away")
            << std::vector<Answer>{initialized(), accepted(), hostile(Hostile::redirectAway, 307)} << redirected << 3;
        QTest::newRow("error body without end")
            << std::vector<Answer>{hostile(Hostile::endless, 500, std::string(1000, 'x'))}
            << QStringLiteral("Consensus request failed (HTTP 500). Try the search again later.") << 1;
        // A refused token is refreshed once; refused again, the session has expired.
        const QString expired = QStringLiteral("Consensus session expired. Reconnect in Settings \u25B8 Integrations.");
        // Two requests are served: the first refusal leads to a refresh, and the second, after the
        // retry, ends the search. Both must be recognised from the status while their bodies are
        // still running.
        QTest::newRow("401 body without end")
            << std::vector<Answer>{signIn(401, "WWW-Authenticate"), signIn(401, "WWW-Authenticate")} << expired << 2;
        QTest::newRow("401 body without end or challenge")
            << std::vector<Answer>{signIn(401, {}), signIn(401, {})} << expired << 2;
        const QString proxyRefused = QStringLiteral("Consensus request failed (HTTP 407). Try the search again later.");
        // Handled as an ordinary failed request. Unlike a 401 it starts no refresh and no retry,
        // hence a single request.
        QTest::newRow("407 body without end")
            << std::vector<Answer>{signIn(407, "Proxy-Authenticate")} << proxyRefused << 1;
        QTest::newRow("407 body without end or challenge") << std::vector<Answer>{signIn(407, {})} << proxyRefused << 1;
        QTest::newRow("reply just past the budget") << std::vector<Answer>{status(200, paddedReply)} << tooLarge << 1;
        QTest::newRow("endless event stream")
            << std::vector<Answer>{initialized(), accepted(),
                                   hostile(Hostile::endless, 200, keepAlives, "text/event-stream")}
            << tooLarge << 3;
        // At one byte every 100 ms, a deadline of 1500 ms lets through about 15 bytes. The size
        // budget is never near, so only the deadline can stop this one.
        QTest::newRow("one byte at a time")
            << std::vector<Answer>{initialized(), accepted(),
                                   hostile(Hostile::drip, 200, json(response(2, toolResult({textItem("late")}))))}
            << "The research service took too long to answer, so the request was stopped. Try the search again later."
            << 3;
        // 60,000 lines of 12 characters and their separators come to about 780,000 characters. The
        // reply fits the budget for one answer but not the limit on the listed result, so the
        // search succeeds with a shortened list.
        QTest::newRow("many entries") << std::vector<Answer>{initialized(), accepted(), manyEntries(60'000)}
                                      << QString() << 3;
    }

    void aHostileServiceEndsTheSearchBounded() {
        QFETCH(std::vector<Answer>, answers);
        QFETCH(QString, message);
        QFETCH(int, served);
        script(answers);
        // Set before search() creates the client, and short enough that the slow row ends quickly.
        m_requestDeadline = 1500ms;
        // Taken after the script is in place, so the scripted bodies already count as used.
        // Resetting the peak next limits the later figure to this search; the fake server runs in
        // the same process, so its own memory is part of the growth.
        const qint64 before = bench::residentBytes();
        bench::resetPeakResident();
        QElapsedTimer clock;
        clock.start();

        const Result<QString> result = search();

        QCOMPARE(result.ok() ? QString() : result.error().message, message);
        if (result.ok()) {
            // Cut after a whole line, well within what the evidence panel can list.
            QVERIFY2(result.value().size() <= 256 * 1024, qPrintable(QString::number(result.value().size())));
            const QStringList lines = result.value().split(QLatin1Char('\n'));
            // Guards against cutting too much. With 13 characters for each line and its break,
            // 262,144 characters hold about 20,000 lines, so 1,000 is a generous floor.
            QVERIFY(lines.size() > 1000);
            QCOMPARE(lines.first(), QStringLiteral("paper 000000"));
            // A cut in the middle of an entry would leave a last line shorter than 12 characters.
            QVERIFY(std::all_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() == 12; }));
        }
        // Counts requests that reached the real endpoint, so an unwanted retry or a followed
        // redirect back home shows up as one too many.
        QCOMPARE(int(m_server->seenRequests().size()), served);
        QVERIFY(m_elsewhere->seenRequests().empty());
        // The request deadline plus 3 s of slack. Rows with several requests have to fit as well,
        // so the limit is on the whole search.
        QVERIFY2(clock.elapsed() < 1500 + 3000, qPrintable(QString::number(clock.elapsed())));
        const qint64 grown = bench::peakResidentBytes() - before;
        QVERIFY2(grown < 200 * 1024 * 1024, qPrintable(QString::number(bench::mib(grown))));
    }

    // Every request of a search has the whole deadline: a service slow at each step still answers the search.
    void eachRequestHasItsOwnDeadline() {
        const QString text = QStringLiteral("slow but sure");
        Answer slowInitialize = initialized();
        slowInitialize.hostile = Hostile::late;
        Answer slowSearch = found(text);
        slowSearch.hostile = Hostile::late;
        // The late 202 takes the place of accepted(), so each of the three requests waits 400 ms.
        script({slowInitialize, hostile(Hostile::late, 202), slowSearch});
        // Short of the three answers together, so that one deadline for the whole search fails; the rest of it
        // is slack for each request on a busy machine, where 600 ms left 170 ms over a 430 ms round trip.
        m_requestDeadline = 1000ms;
        QElapsedTimer clock;
        clock.start();
        const Result<QString> result = search();
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        QCOMPARE(result.value(), text);
        // Proves that the three delays really took place. Together they last 1,200 ms, longer than
        // the deadline of a single request, so the success above means that the clock started anew
        // for each.
        QVERIFY2(clock.elapsed() > 3 * 400, qPrintable(QString::number(clock.elapsed())));
    }

    void aRefusedTokenIsRefreshedOnce_data() {
        QTest::addColumn<bool>("enterpriseKey");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("refreshFails");
        QTest::addColumn<std::vector<Answer>>("answers");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("outcome");
        const QString expired = QStringLiteral("Consensus session expired. Reconnect in Settings \u25B8 Integrations.");
        // The refused initialize is followed by a complete second search, four requests in all,
        // because the retry starts again from the beginning.
        QTest::newRow("refresh and retry")
            << false << true << false << std::vector<Answer>{status(401), initialized(), accepted(), found("ok")} << 1
            << "ok";
        // The first 401 meets the tool call and the second meets the initialize of the retry. The
        // single refresh is already spent by then, so the search gives up.
        QTest::newRow("refused again after the retry")
            << false << true << false << std::vector<Answer>{initialized(), accepted(), status(401), status(401)} << 1
            << expired;
        QTest::newRow("no retry allowed")
            << false << false << false << std::vector<Answer>{status(401)} << 0 << expired;
        // The message is the one the refresh reported, not the general one about an expired
        // session.
        QTest::newRow("refresh fails") << false << true << true << std::vector<Answer>{status(401)} << 1
                                       << "Not connected to Consensus. Connect in Settings \u25B8 Integrations.";
        // A retry is allowed in this row and still no refresh takes place: the remedy for a
        // refused key is to check it in the settings.
        QTest::newRow("enterprise key refused")
            << true << true << false << std::vector<Answer>{status(401)} << 0
            << "Consensus rejected the enterprise key. Check it in Settings \u25B8 Integrations.";
    }

    void aRefusedTokenIsRefreshedOnce() {
        QFETCH(bool, enterpriseKey);
        QFETCH(bool, retry);
        QFETCH(bool, refreshFails);
        QFETCH(std::vector<Answer>, answers);
        QFETCH(int, refreshes);
        QFETCH(QString, outcome);
        m_credential.enterpriseKey = enterpriseKey;
        if (refreshFails)
            m_refreshError =
                Error::failure(QStringLiteral("Not connected to Consensus. Connect in Settings \u25B8 Integrations."));
        script(answers);
        const Result<QString> result = search(retry);
        QCOMPARE(result.ok() ? result.value() : result.error().message, outcome);
        QCOMPARE(m_refreshes, refreshes);
        const std::vector<test::LoopbackServer::Request> seen = m_server->seenRequests();
        // One request for each scripted answer, so neither an extra attempt nor a skipped step
        // goes unnoticed.
        QCOMPARE(seen.size(), answers.size());
        if (result.ok()) // the whole search ran again with the refreshed token
            QCOMPARE(seen.back().header("authorization"), QByteArray("Bearer access-2"));
    }

    void unusableTokensAreNotSent_data() {
        QTest::addColumn<QString>("bearer");
        QTest::newRow("blank") << "  ";
        // A line break would end the Authorization header and turn the rest of the token into a
        // header of its own, so the token must be turned down before a request is built.
        QTest::newRow("line break inside") << "abc\r\nX-Injected: 1";
    }

    void unusableTokensAreNotSent() {
        QFETCH(QString, bearer);
        m_credential.bearer = bearer;
        const Result<QString> result = search();
        QVERIFY(!result.ok());
        QVERIFY(m_server->seenRequests().empty());
    }

    void cancellingStopsTheRequestInFlight() {
        // The last answer sends only a stream comment and then stays open, so the search cannot
        // finish by itself.
        script({initialized(), accepted(), {200, "text/event-stream", ": waiting\n", true, {}}});
        const Task task = Task::start();
        // Cancels only after the third request has been seen, when the tool call is waiting for
        // its answer. The captured copy of the task must act on the same state as the token given
        // to the search.
        const Result<QString> result = search(true, task.token(), [this, task] {
            (void)QTest::qWaitFor([this] { return m_server->seenRequests().size() == 3; }, 5000);
            task.cancel();
        });
        QVERIFY(!result.ok());
        // A timeout would also be a failure, so the kind of error is checked as well.
        QVERIFY(result.error().isCancellation());
    }

    void onlyHttpsIsAccepted_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowLoopback");
        QTest::addColumn<QString>("endpoint");
        // A base path is kept and extended, from "/api/" to "/api/mcp". An empty endpoint column
        // means that the address is refused.
        QTest::newRow("https") << "https://research.example/api/" << false << "https://research.example/api/mcp";
        // Loopback http is allowed in this row, yet the host is not a loopback one. The exception
        // covers the local machine and not plain http in general.
        QTest::newRow("plain http") << "http://research.example" << true << "";
        QTest::newRow("loopback http outside tests") << "http://127.0.0.1:8080" << false << "";
        QTest::newRow("loopback http in tests") << "http://127.0.0.1:8080" << true << "http://127.0.0.1:8080/mcp";
        QTest::newRow("credentials in the address") << "https://user:pw@research.example" << false << "";
        QTest::newRow("no host") << "https:///mcp" << false << "";
    }

    void aSearchWithoutAnHttpsAddressSendsNothing() {
        // client() allows loopback http, so this also shows that the exception does not reach
        // other hosts when a search actually runs.
        m_settings.setValue(SettingsKeys::researchMcpBaseUrl, QStringLiteral("http://research.example/base"));
        const Result<QString> result = search();
        QCOMPARE(
            result.ok() ? QString() : result.error().message,
            QStringLiteral("The research service's address must be an https:// address. Check it in Settings \u25B8 "
                           "Integrations."));
        // None set: the search says what the addresses are and where they come from.
        m_settings.remove(SettingsKeys::researchMcpBaseUrl);
        const Result<QString> unset = search();
        QCOMPARE(unset.ok() ? QString() : unset.error().message, ResearchAddress::notSetUp());
        // Covers both searches above, since the server has been recording from the start of the
        // test.
        QVERIFY(m_server->seenRequests().empty());
    }

    void onlyHttpsIsAccepted() {
        QFETCH(QString, base);
        QFETCH(bool, allowLoopback);
        QFETCH(QString, endpoint);
        const std::optional<QUrl> url =
            ResearchSearchClient::endpoint(QUrl(base), allowLoopback ? ResearchSearchClient::LoopbackHttp::allowed
                                                                     : ResearchSearchClient::LoopbackHttp::refused);
        // A refused address gives an empty optional, which is turned into the empty string the
        // rows expect.
        QCOMPARE(url ? url->toString() : QString(), endpoint);
    }

    void replyReaderTakesTheAnswerToItsRequest_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("reply"); // compact JSON; empty when there is none
        QTest::newRow("JSON body") << QByteArray(R"({"id":2,"result":{}})") << QByteArray(R"({"id":2,"result":{}})");
        QTest::newRow("event, data, blank line") << QByteArray("event: message\ndata: {\"id\":2,\"result\":{}}\n\n")
                                                 << QByteArray(R"({"id":2,"result":{}})");
        // Each data line is tried by itself. Joined into one event text, the unusable first line
        // would spoil the second.
        QTest::newRow("second data line") << QByteArray("data: nope\ndata: {\"id\":2,\"result\":{\"a\":1}}\n")
                                          << QByteArray(R"({"id":2,"result":{"a":1}})");
        QTest::newRow("another id first")
            << QByteArray("data: {\"id\":7,\"result\":{}}\ndata: {\"id\":2,\"result\":{}}\n")
            << QByteArray(R"({"id":2,"result":{}})");
        // The id matches, but a method marks the message as a request from the server, so it must
        // not be taken for the answer.
        QTest::newRow("a server request with our id")
            << QByteArray("data: {\"id\":2,\"method\":\"ping\"}\n") << QByteArray();
        // No line break ever completes the line, so it can only be read when finish() says that
        // nothing more will come.
        QTest::newRow("last line unterminated")
            << QByteArray("data: {\"id\":2,\"result\":{}}") << QByteArray(R"({"id":2,"result":{}})");
        QTest::newRow("nothing usable") << QByteArray("id: 4\n\n: comment\n") << QByteArray();
    }

    void replyReaderTakesTheAnswerToItsRequest() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reply);
        // Fed a byte at a time, as a slow stream arrives.
        ResearchReplyReader reader(2);
        std::optional<QJsonObject> read;
        // Stops at the first answer, as a caller would, so later bytes are not fed to a reader
        // that is already done.
        for (qsizetype i = 0; i < body.size() && !read; ++i)
            read = reader.feed(body.mid(i, 1));
        // Called only when feeding gave nothing, to let the reader use what it still holds once
        // the body has ended.
        if (!read)
            read = reader.finish();
        QCOMPARE(read ? QJsonDocument(*read).toJson(QJsonDocument::Compact) : QByteArray(), reply);
    }
};

// The client needs an event loop but no windows, so this runs with a core application and without
// a display.
QTEST_GUILESS_MAIN(TestResearchSearchClient)
#include "TestResearchSearchClient.moc"
