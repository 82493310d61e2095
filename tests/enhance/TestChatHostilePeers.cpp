// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/ChatClient.h"
#include "enhance/ChatCompletionJson.h"
#include "support/LoopbackServer.h"
#include "support/PeakResident.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <memory>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

/// What a hostile server does with a chat completion.
enum class Peer {
    redirectAway,           ///< 307 to another host
    redirectHome,           ///< 307 to another path of its own origin
    endlessErrorBody,       ///< 403 whose body starts with a reason and never ends
    endlessSignIn,          ///< the same with 401 and its challenge header, as after a key rotation
    endlessBareSignIn,      ///< 401 without the challenge header
    endlessProxySignIn,     ///< 407 with its challenge header
    endlessBareProxySignIn, ///< 407 without it
    replyPastBudget,        ///< a reply just longer than the client takes
    commentsForever,        ///< a keep-alive every 0.5 s, nothing else
    oneByteASecond,         ///< a valid start, one byte a second
    fastEndlessStream,      ///< valid pieces as fast as the client takes them, never the end
};

enum class Seen { redirected, rejected, oversized, tooSlow };

/// The status a rejecting peer answers with.
int rejectionStatus(Peer peer) {
    switch (peer) {
    case Peer::endlessSignIn:
    case Peer::endlessBareSignIn:
        return 401;
    case Peer::endlessProxySignIn:
    case Peer::endlessBareProxySignIn:
        return 407;
    default:
        return 403;
    }
}

/// A sign-in answer, which Qt's own HTTP layer held back until its body ended.
bool isSignIn(Peer peer) { return rejectionStatus(peer) != 403; }

constexpr auto deadline = 1500ms;
// An error body that names its reason at once, then pads without end.
constexpr const char* endlessErrorStart = "{\"error\": {\"message\": \"Invalid key.\"}, \"padding\": \"";

// Plain literals: moc reads a raw string with an odd number of quotes as an open string.
const std::string wholeStart = "{\"choices\": [{\"message\": {\"content\": \"";
const std::string wholeEnd = "\"}}]}";

/// One streamed piece of `size` characters.
std::string streamedPiece(size_t size) {
    return "data: {\"choices\": [{\"delta\": {\"content\": \"" + std::string(size, 'p') + "\"}}]}\n\n";
}

} // namespace

Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(Seen)

class TestChatHostilePeers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::LoopbackServer> m_server;
    std::unique_ptr<test::LoopbackServer> m_elsewhere;
    std::atomic<Peer> m_peer{Peer::redirectAway};
    bool m_streamed = false;

    void serve(test::LoopbackServer* server, test::LoopbackServer* elsewhere) {
        const auto answer = [this, server, elsewhere](const httplib::Request& request, httplib::Response& response) {
            server->seen(request);
            const bool streamed = request.path == "/v1/chat/completions";
            const char* type = streamed ? "text/event-stream" : "application/json";
            const auto endless = [server, type, &response](std::function<std::string(size_t)> next,
                                                           std::chrono::milliseconds pause) {
                response.set_chunked_content_provider(
                    type, [server, next = std::move(next), pause](size_t offset, httplib::DataSink& sink) {
                        if (!server->pause(pause))
                            return false;
                        const std::string bytes = next(offset);
                        return sink.write(bytes.data(), bytes.size());
                    });
            };
            switch (m_peer.load()) {
            case Peer::redirectAway:
                response.set_redirect(elsewhere->url(QStringLiteral("/capture")).toString().toStdString(), 307);
                return;
            case Peer::redirectHome:
                response.set_redirect(server->url(QStringLiteral("/capture")).toString().toStdString(), 307);
                return;
            case Peer::endlessErrorBody:
            case Peer::endlessSignIn:
            case Peer::endlessBareSignIn:
            case Peer::endlessProxySignIn:
            case Peer::endlessBareProxySignIn: {
                const Peer peer = m_peer.load();
                response.status = rejectionStatus(peer);
                if (peer == Peer::endlessSignIn)
                    response.set_header("WWW-Authenticate", "Bearer realm=\"api\"");
                if (peer == Peer::endlessProxySignIn)
                    response.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
                endless(
                    [](size_t offset) {
                        return offset == 0 ? std::string(endlessErrorStart) : std::string(65536, ' ');
                    },
                    0ms);
                return;
            }
            case Peer::replyPastBudget: {
                if (streamed) {
                    std::string body;
                    for (qsizetype sent = 0; sent <= chatjson::maxReplyChars; sent += 4096)
                        body += streamedPiece(4096);
                    response.set_content(body + "data: [DONE]\n\n", type);
                    return;
                }
                const std::string& head = wholeStart;
                const std::string& tail = wholeEnd;
                const size_t size = size_t(ChatClient::wholeReplyBytes) + 1;
                response.set_content(head + std::string(size - head.size() - tail.size(), 'w') + tail, type);
                return;
            }
            case Peer::commentsForever:
                endless([streamed](size_t) { return std::string(streamed ? ": keep-alive\n" : " "); }, 500ms);
                return;
            case Peer::oneByteASecond: {
                const std::string start = streamed ? streamedPiece(4) : wholeStart;
                endless([start](size_t offset) { return start.substr(offset % start.size(), 1); }, 1000ms);
                return;
            }
            case Peer::fastEndlessStream:
                // 64 KiB a write, with a short pause between streamed ones: Qt 6 keeps to no read buffer size, so
                // what arrives while a stream is parsed queues up inside it, and at loopback speed that backlog
                // alone passes the memory bound. Sent in 1 KiB writes, the stream outruns Qt's HTTP/1 reader,
                // which then hands nothing over for a second or more.
                endless(
                    [streamed](size_t offset) {
                        if (!streamed)
                            return offset == 0 ? wholeStart : std::string(65536, 'w');
                        std::string pieces;
                        while (pieces.size() < 65536)
                            pieces += streamedPiece(1024);
                        return pieces;
                    },
                    streamed ? 1ms : 0ms);
                return;
            }
        };
        server->server().Post("/v1/chat/completions", answer);
        server->server().Post("/api/v1/chat/completions", answer);
        server->server().Get("/api/v1/key", answer);
        const auto capture = [server](const httplib::Request& request, httplib::Response&) { server->seen(request); };
        server->server().Post("/capture", capture);
        server->server().Get("/capture", capture);
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.conf")));
        m_server = std::make_unique<test::LoopbackServer>();
        m_elsewhere = std::make_unique<test::LoopbackServer>();
        serve(m_server.get(), m_elsewhere.get());
        serve(m_elsewhere.get(), m_server.get());
        QVERIFY(m_server->start());
        QVERIFY(m_elsewhere->start());
    }

    void cleanup() {
        m_server.reset();
        m_elsewhere.reset();
    }

    // Whatever the server does, the call ends by its deadline with the endpoint's sentence, holding little
    // memory, and the key goes nowhere but the endpoint.
    void hostileServers_data() {
        QTest::addColumn<bool>("bedrock");
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<Seen>("seen");
        struct Row {
            const char* name;
            Peer peer;
            Seen seen;
        };
        const Row rows[] = {{"redirect to another host", Peer::redirectAway, Seen::redirected},
                            {"redirect within the origin", Peer::redirectHome, Seen::redirected},
                            {"error body without end", Peer::endlessErrorBody, Seen::rejected},
                            {"401 body without end", Peer::endlessSignIn, Seen::rejected},
                            {"401 body without end or challenge", Peer::endlessBareSignIn, Seen::rejected},
                            {"407 body without end", Peer::endlessProxySignIn, Seen::rejected},
                            {"407 body without end or challenge", Peer::endlessBareProxySignIn, Seen::rejected},
                            {"reply just past its budget", Peer::replyPastBudget, Seen::oversized},
                            {"comment lines every 0.5 s", Peer::commentsForever, Seen::tooSlow},
                            {"one byte a second", Peer::oneByteASecond, Seen::tooSlow},
                            {"valid pieces without end", Peer::fastEndlessStream, Seen::oversized}};
        for (bool bedrock : {true, false}) {
            for (const Row& row : rows)
                QTest::addRow("%s: %s", bedrock ? "Bedrock" : "OpenRouter", row.name)
                    << bedrock << row.peer << row.seen;
        }
    }
    void hostileServers() {
        QFETCH(bool, bedrock);
        QFETCH(Peer, peer);
        QFETCH(Seen, seen);
        m_peer = peer;
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, m_server->url(QStringLiteral("/")).toString());
        ChatClient client(bedrock ? ChatEndpoint::bedrock(*m_settings)
                                  : ChatEndpoint::openRouter(m_server->url(QStringLiteral("/"))),
                          [](const QString&) { return std::optional<QString>(QStringLiteral("sk-secret")); });
        client.setDeadlineForTesting(deadline);
        const ChatErrors& errors = *client.endpoint().errors;

        const test::PeakResident memory;
        QElapsedTimer clock;
        clock.start();
        std::optional<Result<ChatClient::Reply>> result;
        ChatClient::Request request;
        request.transcript = QStringLiteral("Patient seen today.");
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("model");
        CancelToken token;
        client.enhance(request, token, [&result](Result<ChatClient::Reply> r) { result = std::move(r); });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 15000)) {
            token.cancel();
            QTRY_VERIFY(result.has_value());
            QFAIL("the call did not end within 15 s");
        }
        const qint64 elapsed = clock.elapsed();

        QVERIFY(!result->ok());
        const QString expected = [&] {
            switch (seen) {
            case Seen::redirected:
                return errors.redirected().message;
            case Seen::rejected:
                // The server's reason at the start of the endless body fits the error budget, so it is shown.
                return errors.httpStatus(rejectionStatus(peer), QString::fromLatin1(endlessErrorStart)).message;
            case Seen::oversized:
                return errors.oversizedReply().message;
            case Seen::tooSlow:
                break;
            }
            return errors.tooSlow(deadline).message;
        }();
        QCOMPARE(result->error().message, expected);
        QVERIFY2(elapsed < deadline.count() + 2000, qPrintable(QString::number(elapsed)));
        if (seen == Seen::rejected) {
            // Known by its status, not by a limit: at once, holding the error budget and a read buffer.
            QVERIFY2(elapsed < deadline.count(), qPrintable(QString::number(elapsed)));
            QVERIFY2(memory.grownBytes() < (16 << 20), qPrintable(QString::number(memory.grownBytes())));
        }
        QVERIFY2(memory.grownBytes() < (160 << 20), qPrintable(QString::number(memory.grownBytes())));
        // The redirect's target heard nothing, of the key or of the note.
        QCOMPARE(m_elsewhere->seenRequests().size(), size_t(0));
        QCOMPARE(m_server->seenRequests().size(), size_t(1));
    }

    // A key check that meets a sign-in answer without end says the key was refused, at once and in little memory.
    void keyChecksEndOnSignInAnswers_data() {
        QTest::addColumn<bool>("bedrock");
        QTest::addColumn<Peer>("peer");
        for (bool bedrock : {true, false}) {
            for (Peer peer :
                 {Peer::endlessSignIn, Peer::endlessBareSignIn, Peer::endlessProxySignIn, Peer::endlessBareProxySignIn})
                QTest::addRow("%s: %d%s", bedrock ? "Bedrock" : "OpenRouter", rejectionStatus(peer),
                              peer == Peer::endlessSignIn || peer == Peer::endlessProxySignIn ? " with challenge" : "")
                    << bedrock << peer;
        }
    }
    void keyChecksEndOnSignInAnswers() {
        QFETCH(bool, bedrock);
        QFETCH(Peer, peer);
        QVERIFY(isSignIn(peer));
        m_peer = peer;
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, m_server->url(QStringLiteral("/")).toString());
        ChatClient client(bedrock ? ChatEndpoint::bedrock(*m_settings)
                                  : ChatEndpoint::openRouter(m_server->url(QStringLiteral("/"))),
                          [](const QString&) { return std::optional<QString>(QStringLiteral("sk-secret")); });
        client.setTimeoutsForTesting(10s, 10s);

        const test::PeakResident memory;
        QElapsedTimer clock;
        clock.start();
        std::optional<ChatClient::KeyStatus> status;
        client.checkKey([&status](ChatClient::KeyStatus answer) { status = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 15'000);

        QCOMPARE(status->kind, ChatClient::KeyStatus::Kind::invalid);
        QCOMPARE(status->reason, client.endpoint().errors->keyReason(rejectionStatus(peer)));
        QVERIFY2(clock.elapsed() < 2'000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(memory.grownBytes() < (16 << 20), qPrintable(QString::number(memory.grownBytes())));
    }
};

QTEST_GUILESS_MAIN(TestChatHostilePeers)
#include "TestChatHostilePeers.moc"
