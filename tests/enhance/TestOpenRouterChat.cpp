// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatClient.h"
#include "support/BrokenHttpAnswers.h"
#include "support/LoopbackServer.h"
#include "support/RawHttpPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <httplib.h>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

// Runs ChatClient against local servers and checks what it sends to OpenRouter's chat and key
// endpoints and how it words each outcome. init() starts a loopback server whose one handler
// answers both routes from m_status, m_body and m_delay, so a test sets those fields first and
// then calls enhance() or checkKey(), which wait for the callback. Tests of broken connections
// replace m_client with one aimed at another peer. The exact message texts are compared, so a
// change of wording in the client has to be made here too.
class TestOpenRouterChat : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LoopbackServer> m_server;
    // Declared after m_server and so destroyed before it; cleanup() keeps the same order.
    std::unique_ptr<ChatClient> m_client;
    // What the key lookup returns for the account "llm-api-key"; nullopt means that no key is
    // stored. It is read at lookup time, so a test may change it after init().
    std::optional<QString> m_storedKey;
    int m_status = 200;
    // init() does not reset this, so each test that depends on the answer sets its own body.
    std::string m_body;
    std::chrono::milliseconds m_delay{0};

    // Waits for one completion. The default of ten seconds must be raised when m_delay is longer.
    Result<ChatClient::Reply> enhance(CancelToken token = {}, int waitMs = 10000) {
        std::optional<Result<ChatClient::Reply>> result;
        ChatClient::Request request;
        request.transcript = QStringLiteral("Dictated text.");
        request.systemPrompt = QStringLiteral("System rules.");
        request.modelId = QStringLiteral("openai/gpt-5");
        m_client->enhance(request, token, [&result](Result<ChatClient::Reply> r) { result = std::move(r); });
        (void)QTest::qWaitFor([&result]() { return result.has_value(); }, waitMs);
        // A timeout becomes an ordinary error with a text of its own, so the caller's checks fail
        // with a readable message instead of reading an empty optional.
        return result ? *result : Result<ChatClient::Reply>(Error::failure(QStringLiteral("test: no completion")));
    }

    // The same pattern for the key check. The fallback has a reason that no row expects, so a
    // timeout cannot pass for a real rejection.
    ChatClient::KeyStatus checkKey() {
        std::optional<ChatClient::KeyStatus> status;
        m_client->checkKey([&status](ChatClient::KeyStatus s) { status = s; });
        (void)QTest::qWaitFor([&status]() { return status.has_value(); }, 10000);
        return status.value_or(
            ChatClient::KeyStatus{ChatClient::KeyStatus::Kind::invalid, {}, {}, QStringLiteral("test: no answer")});
    }

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<test::LoopbackServer>();
        // By the server's address: cleanup() nulls m_server before the server's destructor joins its handlers.
        test::LoopbackServer* server = m_server.get();
        auto answer = [this, server](const httplib::Request& request, httplib::Response& response) {
            // Recorded before the pause, so a request counts as seen even while its answer is held
            // back.
            server->seen(request);
            server->pause(m_delay);
            response.status = m_status;
            response.set_content(m_body, "application/json");
        };
        // The full paths are registered while the client only gets the server's root, so a wrong
        // path built by the client would miss both routes.
        m_server->server().Post("/api/v1/chat/completions", answer);
        m_server->server().Get("/api/v1/key", answer);
        m_server->start();
        // The line break at the end is deliberate: tests expect the header "Bearer or-key", so the
        // client has to trim the stored key.
        m_storedKey = QStringLiteral("or-key\n");
        m_status = 200;
        m_delay = 0ms;
        // Any account name other than "llm-api-key" finds nothing, so a client that looked up the
        // wrong entry would report a missing key.
        m_client = std::make_unique<ChatClient>(
            ChatEndpoint::openRouter(m_server->url(QStringLiteral("/"))), [this](const QString& account) {
                return account == QLatin1String("llm-api-key") ? m_storedKey : std::nullopt;
            });
    }

    // The client goes first so that it is gone before the server it talks to shuts down.
    void cleanup() {
        m_client.reset();
        m_server.reset();
    }

    void returnsTheReplyOfOneChatCompletion() {
        m_body = R"({"choices": [{"message": {"role": "assistant", "content": "  Note text.\n"}}]})";
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(reply.ok());
        // The spaces in front and the line break at the end survive: the client hands the text on
        // untrimmed.
        QCOMPARE(reply.value().text, QStringLiteral("  Note text.\n"));
        // The answer names no model, so this name can only come from the request.
        QCOMPARE(reply.value().modelName, QStringLiteral("openai/gpt-5"));

        const auto requests = m_server->seenRequests();
        // Exactly one request, so nothing was sent twice and no key check came first.
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer or-key"));
        // The title header must stay absent while the referer must be present with some value.
        QVERIFY(requests[0].header("X-Title").isEmpty());
        QVERIFY(!requests[0].header("HTTP-Referer").isEmpty());
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
        // QJsonObject returns its keys sorted, hence messages before model. Comparing the whole
        // list also catches any extra parameter in the body.
        QCOMPARE(body.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("openai/gpt-5"));
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        // The order matters: the system prompt is message 0 and the transcript follows as the
        // user's message 1.
        QCOMPARE(messages[0].toObject().value(QLatin1String("content")).toString(), QStringLiteral("System rules."));
        QCOMPARE(messages[1].toObject().value(QLatin1String("role")).toString(), QStringLiteral("user"));
        QCOMPARE(messages[1].toObject().value(QLatin1String("content")).toString(), QStringLiteral("Dictated text."));
    }

    // A byte order mark is easily lost when bytes are decoded to text, so it is tried raw, escaped
    // and in the middle.
    void replyTextIsExactlyWhatTheServerSent_data() {
        QTest::addColumn<QByteArray>("content"); // as it stands between the quotes of the JSON string
        QTest::addColumn<QString>("text");
        QTest::newRow("raw byte order mark first")
            << QByteArray("\xEF\xBB\xBFPlan: rest.") << QStringLiteral("\uFEFFPlan: rest.");
        QTest::newRow("escaped byte order mark first") << QByteArray("\\ufeffPlan") << QStringLiteral("\uFEFFPlan");
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // B would be read as part of it.
        QTest::newRow("byte order mark inside") << QByteArray("A\xEF\xBB\xBF"
                                                              "B")
                                                << QStringLiteral("A\uFEFFB");
    }
    void replyTextIsExactlyWhatTheServerSent() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        // The bytes are spliced in between the JSON quotes without escaping, so each row controls
        // the exact form on the wire.
        m_body =
            (R"({"choices": [{"message": {"content": ")" + content + R"("}, "finish_reason": "stop"}]})").toStdString();
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(reply.ok());
        QCOMPARE(reply.value().text, text);
    }

    // Answers no HTTP library would send: plain words, never libcurl's own text.
    void brokenAnswersAreDescribedPlainly_data() {
        // The shared helper supplies the rows; the two texts are what this client should say for a
        // connection lost midway and for an unreadable reply.
        test::addBrokenHttpAnswerRows("cause",
                                      QStringLiteral("The connection to the server was lost during the reply."),
                                      QStringLiteral("The server sent a reply that could not be read."));
    }
    void brokenAnswersAreDescribedPlainly() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, fill);
        QFETCH(QString, cause);
        // The peer sends the row's bytes as they are, and m_client is rebuilt to point at it
        // instead of the loopback server.
        test::RawHttpPeer peer(head, fill);
        m_client = std::make_unique<ChatClient>(ChatEndpoint::openRouter(peer.url()), [](const QString&) {
            return std::optional<QString>(QStringLiteral("or-key"));
        });
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(!reply.ok());
        // Only the cause varies. The frame around it names the service, says that the transcript
        // was not enhanced and offers a next step.
        QCOMPARE(reply.error().message, QStringLiteral("The request to OpenRouter failed: %1 The transcript was not "
                                                       "enhanced. Retry, or choose another back end in Settings "
                                                       "\u25B8 LLM.")
                                            .arg(cause));
    }

    void failuresCarryTheirDescriptions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Shared by the rows whose body is valid JSON with status 200 but holds no reply text
        // where one is expected.
        const QString unexpected =
            QStringLiteral("OpenRouter returned an unexpected response. The transcript was not enhanced.");
        QTest::newRow("401") << 401 << QByteArray("{}")
                             << QStringLiteral(
                                    "OpenRouter rejected your API key (expired, revoked, or invalid). Update it "
                                    "in Settings \u25B8 LLM \u2014 the transcript was not enhanced.");
        // Same wording as for 401: both statuses are treated as a rejected key.
        QTest::newRow("403") << 403 << QByteArray("{}")
                             << QStringLiteral(
                                    "OpenRouter rejected your API key (expired, revoked, or invalid). Update it "
                                    "in Settings \u25B8 LLM \u2014 the transcript was not enhanced.");
        QTest::newRow("402") << 402 << QByteArray("{}")
                             << QStringLiteral(
                                    "OpenRouter reports insufficient credits. Add credits or update your key in "
                                    "Settings \u25B8 LLM \u2014 the transcript was not enhanced.");
        QTest::newRow("429") << 429 << QByteArray("{}")
                             << QStringLiteral("OpenRouter rate limit reached. Wait a moment and try again \u2014 the "
                                               "transcript was not enhanced.");
        // The body carries text from the server that must not reach the user; the expected message
        // holds the status code alone.
        QTest::newRow("500") << 500 << QByteArray("{\"secret\": \"server text\"}")
                             << QStringLiteral(
                                    "OpenRouter request failed (HTTP 500). The transcript was not enhanced.");
        QTest::newRow("no choices") << 200 << QByteArray(R"({"choices": []})") << unexpected;
        QTest::newRow("choice without message") << 200 << QByteArray(R"({"choices": [{"text": "x"}]})") << unexpected;
        QTest::newRow("content not a string")
            << 200 << QByteArray(R"({"choices": [{"message": {"content": null}}]})") << unexpected;
        // This parses as JSON and so counts as an unexpected shape, unlike the "not json" row,
        // which gets a message of its own.
        QTest::newRow("top level array") << 200 << QByteArray("[1]") << unexpected;
        // Status and content look fine here; finish_reason alone turns the reply into an error, so
        // that half a note is not taken for a whole one.
        QTest::newRow("cut for length")
            << 200
            << QByteArray(
                   R"({"choices": [{"message": {"content": "Assessment: stable."}, "finish_reason": "length"}]})")
            << QStringLiteral("OpenRouter's reply was cut off before it finished, so the note would be incomplete. The "
                              "transcript was not enhanced.");
        QTest::newRow("withheld by the content filter")
            << 200
            << QByteArray(
                   R"({"choices": [{"message": {"content": "Assessment:"}, "finish_reason": "content_filter"}]})")
            << ChatErrors::openRouter().withheldReply().message;
        // The test server labels every body as application/json, so the web page has to be
        // recognised by its content and not by its type.
        QTest::newRow("a network's sign-in page")
            << 200 << QByteArray("<!DOCTYPE html>\n<html><body><form>Sign in to ClinicWiFi</form></body></html>")
            << QStringLiteral("OpenRouter answered with a web page instead of a reply, as a network that asks you to "
                              "sign in does. Open any web page in your browser to sign in to the network, then Retry. "
                              "The transcript was not enhanced.");
        QTest::newRow("not json") << 200 << QByteArray("choices: none")
                                  << QStringLiteral("OpenRouter sent a reply that could not be read. The transcript "
                                                    "was not enhanced; try again later.");
    }
    void failuresCarryTheirDescriptions() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_status = status;
        m_body = body.toStdString();
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(!reply.ok());
        QCOMPARE(reply.error().message, message);
    }

    void missingOrUnusableKeySendsNothing_data() {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<QString>("message");
        // A null QString stands for no stored entry, which the test turns into nullopt; the blank
        // row stores a real string that is empty once trimmed.
        QTest::newRow("none") << QString() << ChatErrors::openRouter().missingKey().message;
        QTest::newRow("blank") << QStringLiteral(" \n") << ChatErrors::openRouter().missingKey().message;
        QTest::newRow("control character")
            << QStringLiteral("or\x01key") << ChatErrors::openRouter().unusableKey().message;
        // Trimming only helps at the ends. A line break inside the key would start a new header
        // line, so the key is refused as unusable.
        QTest::newRow("header injection")
            << QStringLiteral("or\r\nX-Other: 1") << ChatErrors::openRouter().unusableKey().message;
    }
    void missingOrUnusableKeySendsNothing() {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        m_storedKey = stored.isNull() ? std::nullopt : std::optional<QString>(stored);
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(!reply.ok());
        QCOMPARE(reply.error().message, message);
        // The key is judged before any connection is made, so the server must have seen nothing.
        QVERIFY(m_server->seenRequests().empty());
        // The key check has to agree for an absent or blank key; the rows with unusable characters
        // are not put to it.
        if (stored.isNull() || stored.trimmed().isEmpty())
            QCOMPARE(int(checkKey().kind), int(ChatClient::KeyStatus::Kind::missing));
    }

    void cancellingWhileWaitingEndsWithACancellation() {
        // The server holds its answer for three seconds and the cancel comes after 100 ms, so the
        // request is surely still waiting. Were the cancel ignored, the reply "late" would arrive
        // within the ten-second wait and fail the test.
        m_delay = 3000ms;
        m_body = R"({"choices": [{"message": {"content": "late"}}]})";
        CancelToken token;
        // The lambda cancels a copy of the token, so the test also relies on copies sharing one
        // state.
        QTimer::singleShot(100, this, [token]() { token.cancel(); });
        const Result<ChatClient::Reply> reply = enhance(token);
        QVERIFY(!reply.ok());
        QVERIFY(reply.error().isCancellation());
    }

    void aReplyThatTakesOverAMinuteArrives() {
        // The server says nothing until the whole note is written, as it does for a long one.
        m_delay = 62s;
        m_body = R"({"choices": [{"message": {"content": "A long note."}}]})";
        // The 90 seconds leave room beyond the 62-second pause; with the default wait the helper
        // would give up first.
        const Result<ChatClient::Reply> reply = enhance({}, 90'000);
        QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error().message));
        QCOMPARE(reply.value().text, QStringLiteral("A long note."));
    }

    void aConnectionDroppedAfterTheRequestIsLostNotRefused() {
        // A server that reads the request, then goes away: Qt sends the request again and finds nobody there.
        QTcpServer dropping;
        QVERIFY(dropping.listen(QHostAddress::LocalHost));
        connect(&dropping, &QTcpServer::newConnection, this, [&dropping] {
            QTcpSocket* socket = dropping.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, &dropping, [&dropping, socket] {
                socket->readAll();
                // Listening ends before the socket is dropped. In the other order a repeated
                // request could still connect and be accepted again.
                dropping.close();
                socket->abort();
            });
        });
        // The port is read here, while the server is still listening; it is closed only once a
        // request comes in.
        m_client = std::make_unique<ChatClient>(
            ChatEndpoint::openRouter(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(dropping.serverPort()))),
            [this](const QString& account) {
                return account == QLatin1String("llm-api-key") ? m_storedKey : std::nullopt;
            });
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(!reply.ok());
        // The repeated attempt ends in a refused connection, but the user must read that the reply
        // was lost, since the server did receive the request.
        QCOMPARE(
            reply.error().message,
            QStringLiteral(
                "The request to OpenRouter failed: The connection to the server was lost during the "
                "reply. The transcript was not enhanced. Retry, or choose another back end in Settings \u25B8 LLM."));
    }

    void aServerThatIsNotThereCannotBeReached() {
        // Relies on nothing listening on port 1 of the loopback address, so the connection is
        // refused at once. Here the text says "Could not connect", in contrast to the dropped
        // connection above.
        m_client = std::make_unique<ChatClient>(
            ChatEndpoint::openRouter(QUrl(QStringLiteral("http://127.0.0.1:1/"))), [this](const QString& account) {
                return account == QLatin1String("llm-api-key") ? m_storedKey : std::nullopt;
            });
        const Result<ChatClient::Reply> reply = enhance();
        QVERIFY(!reply.ok());
        // The service is named, with the steps there are.
        QCOMPARE(reply.error().message,
                 QStringLiteral("The request to OpenRouter failed: Could not connect to the server. The transcript was "
                                "not enhanced. Retry, or choose another back end in Settings \u25B8 LLM."));
    }

    void keyCheckReadsCreditsOrTheReason_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("remaining"); // negative: absent
        QTest::addColumn<double>("limit");     // negative: absent
        QTest::addColumn<QString>("reason");
        // The enum passes through the table as int, so the kind is compared as a plain number.
        const int valid = int(ChatClient::KeyStatus::Kind::valid);
        const int invalid = int(ChatClient::KeyStatus::Kind::invalid);
        QTest::newRow("credits") << 200 << QByteArray(R"({"data": {"limit": 10, "limit_remaining": 7.5}})") << valid
                                 << 7.5 << 10.0 << QString();
        // A null in the JSON means that the figure is absent, not that it is zero: the key is
        // valid and both optionals stay empty.
        QTest::newRow("nulls") << 200 << QByteArray(R"({"data": {"limit": null, "limit_remaining": null}})") << valid
                               << -1.0 << -1.0 << QString();
        // The status decides whether the key is valid. An unreadable body with status 200 only
        // costs the credit figures.
        QTest::newRow("not json") << 200 << QByteArray("ok") << valid << -1.0 << -1.0 << QString();
        QTest::newRow("401") << 401 << QByteArray("{}") << invalid << -1.0 << -1.0
                             << QStringLiteral("Key rejected \u2014 expired, revoked, or invalid.");
        QTest::newRow("402") << 402 << QByteArray("{}") << invalid << -1.0 << -1.0 << QStringLiteral("Out of credits.");
        QTest::newRow("429") << 429 << QByteArray("{}") << invalid << -1.0 << -1.0
                             << QStringLiteral("Rate limited \u2014 try again shortly.");
        // A status without a text of its own falls back to naming the number.
        QTest::newRow("503") << 503 << QByteArray("{}") << invalid << -1.0 << -1.0
                             << QStringLiteral("OpenRouter returned HTTP 503.");
    }
    void keyCheckReadsCreditsOrTheReason() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(double, remaining);
        QFETCH(double, limit);
        QFETCH(QString, reason);
        m_status = status;
        m_body = body.toStdString();
        const ChatClient::KeyStatus result = checkKey();
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.reason, reason);
        // Negative columns become nullopt: -1.0 expects no value, while 7.5 expects an optional
        // holding 7.5.
        QCOMPARE(result.creditsRemaining, remaining < 0 ? std::nullopt : std::optional<double>(remaining));
        QCOMPARE(result.limit, limit < 0 ? std::nullopt : std::optional<double>(limit));
        // Checked for every row, so the key check is shown to trim the stored "or-key" and its
        // line break just as the chat request does.
        QCOMPARE(m_server->seenRequests().at(0).header("Authorization"), QByteArray("Bearer or-key"));
    }
};

// No GUI is needed, but the network replies and the timed waits depend on the event loop that this
// main sets up.
QTEST_GUILESS_MAIN(TestOpenRouterChat)
#include "TestOpenRouterChat.moc"
