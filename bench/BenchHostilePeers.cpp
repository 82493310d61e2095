// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile server costs the application: time to fail and peak resident memory (above the start of the
// row) for gigabyte answers to both chat endpoints, to the research search and to a model download, for
// answers that never end, and for a 401 whose body never ends. Each row gives up after 30 s. The chat and search
// deadlines are 10 s here (the real ones are minutes). "GUI cpu" is the processor time of the thread that waits
// for the answer (where the clients and the reader run), which a wait that spins would make equal to the time.
// The parallel row runs 200 exchanges at once with a TLS peer on loopback (a certificate made for the run) and
// gives the GUI thread's longest gap between two turns of its event loop meanwhile (goal: 50 ms at most). The reuse
// row counts the connections three requests to one host open (goal: one, as `curl` does), the resume row tells
// whether a second connection resumed the first one's TLS session (goal: resumed), and the exit row runs
// five copies of this program that call exit() while 200 TLS exchanges run (goal: five clean exits).

#include "ProcessMemory.h"
#include "ThreadClock.h"
#include "core/BoundedNetwork.h"
#include "core/CurlExchange.h"
#include "core/Settings.h"
#include "enhance/ChatClient.h"
#include "evidence/ResearchSearchClient.h"
#include "ondevice/FileDownload.h"
#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr qint64 giveUpMs = 30'000;
constexpr size_t twoGiB = size_t(2) << 30;

/// An answer: `head`, then `fill` repeated in writes of about 1 MiB as fast as they are taken (or one `fill`
/// every `pause`), then `tail`; `declared` bytes in all, or chunked and without end when 0.
struct Body {
    int status = 200;
    std::string type{};
    std::string head{};
    std::string fill{};
    std::string tail{};
    size_t declared = 0;
    std::chrono::milliseconds pause{0};

    void respond(test::LoopbackServer* host, httplib::Response& response) const {
        response.status = status;
        std::string block = fill;
        while (pause == 0ms && block.size() < (1 << 20))
            block += fill;
        const auto provide = [host, body = *this, block](size_t offset, httplib::DataSink& sink) {
            if (offset == 0 && !body.head.empty())
                return sink.write(body.head.data(), body.head.size());
            if (!host->pause(body.pause))
                return false;
            if (body.declared == 0)
                return sink.write(block.data(), block.size());
            const size_t left = body.declared - offset;
            if (left <= body.tail.size())
                return sink.write(body.tail.data() + body.tail.size() - left, left);
            return sink.write(block.data(), std::min(block.size(), left - body.tail.size()));
        };
        if (declared > 0)
            response.set_content_provider(declared, type, [provide](size_t offset, size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
        else
            response.set_chunked_content_provider(type, provide);
    }
};

/// Answers POST and GET `path` with `body`.
void serve(test::LoopbackServer& server, const std::string& path, const Body& body) {
    test::LoopbackServer* host = &server;
    const auto handler = [host, body](const httplib::Request&, httplib::Response& response) {
        body.respond(host, response);
    };
    server.server().Post(path, handler);
    server.server().Get(path, handler);
}

/// Plays the research service: a plain initialize and notification, then `answer` to the search.
void serveResearch(test::LoopbackServer& server, const Body& answer) {
    test::LoopbackServer* host = &server;
    server.server().Post("/base/mcp", [host, answer](const httplib::Request& request, httplib::Response& response) {
        if (request.body.find("\"initialize\"") != std::string::npos)
            return response.set_content(R"({"jsonrpc": "2.0", "id": 1, "result": {}})", "application/json");
        if (request.body.find("notifications/initialized") != std::string::npos) {
            response.status = 202;
            return;
        }
        answer.respond(host, response);
    });
}

struct Figures {
    qint64 ms = 0;
    qint64 cpuMs = 0;
    qint64 peakBytes = 0;
    QString outcome;
};

template <class Start>
Figures measure(Start start) {
    std::optional<QString> outcome;
    bench::residentBytes();
    bench::resetPeakResident();
    const qint64 baseline = bench::processStatusBytes("VmRSS");
    CancelToken token;
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = bench::threadCpuNs();
    // Sleeps until an event comes: the give-up time is one of them, so the wait costs no processor time itself.
    bool gaveUp = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &giveUp, [&gaveUp] { gaveUp = true; });
    giveUp.start(giveUpMs);
    start(token, [&outcome](const QString& text) { outcome = text; });
    while (!outcome && !gaveUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Figures figures{clock.elapsed(), (bench::threadCpuNs() - cpuStart) / 1'000'000,
                    bench::peakResidentBytes() - baseline, outcome.value_or(QString())};
    if (!outcome) {
        figures.outcome = QStringLiteral("still running after 30 s");
        token.cancel();
        while (!outcome)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return figures;
}

/// Answers every request with "ok" over TLS, on a thread of its own, so the GUI thread measured serves none; with
/// `keepAlive` each connection stays open for the next request, else it closes after one. Counts connections.
class TlsPeer {
public:
    TlsPeer(const QString& certificate, const QString& key, bool keepAlive = false) {
        m_thread.start();
        QObject* home = new QObject;
        home->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            home,
            [this, home, certificate, key, keepAlive] {
                auto* server = new QSslServer(home);
                QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
                QFile certificateFile(certificate);
                QFile keyFile(key);
                certificateFile.open(QIODevice::ReadOnly);
                keyFile.open(QIODevice::ReadOnly);
                configuration.setLocalCertificate(QSslCertificate(&certificateFile));
                configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
                server->setSslConfiguration(configuration);
                server->setMaxPendingConnections(1000);
                QObject::connect(server, &QSslServer::pendingConnectionAvailable, server, [this, server, keepAlive] {
                    while (auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection())) {
                        ++m_connections;
                        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
                        QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, keepAlive] {
                            QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
                            for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0;
                                 end = pending.indexOf("\r\n\r\n")) {
                                pending.remove(0, end + 4);
                                if (keepAlive) {
                                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                                    continue;
                                }
                                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                                socket->disconnectFromHost();
                                return;
                            }
                            socket->setProperty("pending", pending);
                        });
                    }
                });
                server->listen(QHostAddress::LocalHost);
                m_port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        QObject::connect(&m_thread, &QThread::finished, home, &QObject::deleteLater);
    }
    ~TlsPeer() {
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    QThread m_thread;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

/// A certificate and key for 127.0.0.1 in `dir`, made with openssl; false when it could not make them.
bool makeCertificate(const QString& certificate, const QString& key) {
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), certificate});
    return openssl.waitForFinished() && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

/// Three requests one after another to one TLS host: the connections opened and the time, beside the `curl`
/// command line fetching the same three addresses in one run (which keeps its connection alive).
void reuseRow(BoundedNetwork& network, const QString& certificate, const QString& key) {
    CurlExchange::setTrustedCertificatesForTesting(QFile::encodeName(certificate));
    const TlsPeer peer(certificate, key, true);
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(peer.port()));
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        answered += reply->error() == QNetworkReply::NoError && reply->readAll() == "ok";
    }
    const qint64 ours = clock.elapsed();
    const int ourConnections = peer.connections();
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.setStandardErrorFile(QProcess::nullDevice());
    clock.restart();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), certificate, url.toString(),
                                        url.toString(), url.toString()});
    const bool ran = curl.waitForFinished() && curl.exitCode() == 0;
    const qint64 theirs = clock.elapsed();
    std::printf("%-10s %-34s %8lld ms  %d connection(s), %d of 3 answered; curl %s%lld ms, %d connection(s)\n", "reuse",
                "3 sequential TLS requests", static_cast<long long>(ours), ourConnections, answered,
                ran ? "" : "(failed) ", static_cast<long long>(theirs), peer.connections() - ourConnections);
    std::fflush(stdout);
    CurlExchange::setTrustedCertificatesForTesting({});
}

/// Two requests to `openssl s_server -www`, which closes each connection after its answer and says in it whether
/// the TLS session was new or resumed: the second connection should resume the first one's session.
void resumeRow(BoundedNetwork& network, const QString& certificate, const QString& key) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(port),
                  QStringLiteral("-cert"), certificate, QStringLiteral("-key"), key, QStringLiteral("-www"),
                  QStringLiteral("-quiet")});
    if (!server.waitForStarted()) {
        std::printf("%-10s %-34s  openssl s_server could not start\n", "resume", "TLS session on a 2nd connection");
        return;
    }
    CurlExchange::setTrustedCertificatesForTesting(QFile::encodeName(certificate));
    QStringList sessions;
    QElapsedTimer clock;
    clock.start();
    while (sessions.size() < 2 && clock.elapsed() < 10'000) {
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port)))));
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const QByteArray page = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            QThread::msleep(50); // the server may still be starting
            continue;
        }
        sessions.append(page.contains("\nReused, ") ? QStringLiteral("resumed")
                        : page.contains("\nNew, ")  ? QStringLiteral("new")
                                                    : QStringLiteral("unknown"));
    }
    server.kill();
    server.waitForFinished();
    std::printf("%-10s %-34s  sessions: %s\n", "resume", "TLS session on a 2nd connection",
                qPrintable(sessions.join(QStringLiteral(", "))));
    std::fflush(stdout);
    CurlExchange::setTrustedCertificatesForTesting({});
}

/// Set in the environment of a copy of this program that calls exit() while its TLS exchanges run.
constexpr char exitChildPort[] = "VANTREL_BENCH_EXIT_PORT";
constexpr char exitChildCertificate[] = "VANTREL_BENCH_EXIT_CERTIFICATE";

/// The copy: 200 TLS exchanges, and exit() as soon as the first is answered, while the others still run.
int exitWhileBusy(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CurlExchange::setTrustedCertificatesForTesting(qgetenv(exitChildCertificate));
    BoundedNetwork network;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(qEnvironmentVariable(exitChildPort)));
    for (int i = 0; i < 200; ++i) {
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, &app, [] { std::exit(0); });
    }
    return app.exec();
}

/// Five copies that exit() with 200 TLS exchanges running: how each ended (a crash in the exit clean-up shows as
/// a signal).
void exitRow(const QString& certificate, const QString& key) {
    const TlsPeer peer(certificate, key);
    QStringList endings;
    int clean = 0;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(exitChildPort), QString::number(peer.port()));
        environment.insert(QString::fromLatin1(exitChildCertificate), certificate);
        child.setProcessEnvironment(environment);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {});
        const bool ended = child.waitForFinished(30'000);
        const bool normal = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        clean += normal;
        endings.append(!ended                                       ? QStringLiteral("hung")
                       : child.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit %1").arg(child.exitCode())
                                                                    : QStringLiteral("crashed"));
    }
    std::printf("%-10s %-34s %d of 5 clean (%s)\n", "exit", "exit() with 200 TLS exchanges", clean,
                qPrintable(endings.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

/// 200 exchanges at once with a TLS peer: the GUI thread's longest gap meanwhile, the time, and how many ended well.
void parallelRow(BoundedNetwork& network, const QString& certificate, const QString& key) {
    CurlExchange::setTrustedCertificatesForTesting(QFile::encodeName(certificate));
    const TlsPeer peer(certificate, key);
    constexpr int exchanges = 200;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTurn;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, &turns,
                     [&] { longestGapMs = std::max(longestGapMs, sinceTurn.restart()); });
    QElapsedTimer clock;
    clock.start();
    sinceTurn.start();
    turns.start();
    int finished = 0;
    int answered = 0;
    QString failure;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < exchanges; ++i) {
        replies.emplace_back(
            network.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(peer.port())))));
        QNetworkReply* reply = replies.back().get();
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            ++finished;
            if (reply->error() == QNetworkReply::NoError && reply->readAll() == "ok")
                ++answered;
            else
                failure = reply->errorString();
        });
    }
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(giveUpMs);
    while (finished < exchanges && giveUp.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    turns.stop();
    std::printf("%-10s %-34s %8lld ms  longest GUI gap %lld ms  %d of %d answered%s%s\n", "parallel",
                "200 TLS exchanges", static_cast<long long>(clock.elapsed()), static_cast<long long>(longestGapMs),
                answered, exchanges, failure.isEmpty() ? "" : "; ", qPrintable(failure));
    std::fflush(stdout);
    CurlExchange::setTrustedCertificatesForTesting({});
}

void print(const char* client, const char* row, const Figures& figures) {
    std::printf("%-10s %-34s %8lld ms %8lld ms %9.1f MiB  %s\n", client, row, static_cast<long long>(figures.ms),
                static_cast<long long>(figures.cpuMs), bench::mib(figures.peakBytes), qPrintable(figures.outcome));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(exitChildPort))
        return exitWhileBusy(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const std::string piece = "data: {\"choices\": [{\"delta\": {\"content\": \"" + std::string(64, 'p') + "\"}}]}\n\n";
    const std::string wholeHead = "{\"choices\": [{\"message\": {\"content\": \"";
    const std::string wholeTail = "\"}}]}";
    const std::string signInReason = R"({"error": {"message": "Invalid key."}, "padding": ")";
    enum class Kind { errorBody, signIn, reply, endless, comments, trickle };
    const std::pair<const char*, Kind> rows[] = {{"2 GiB error body", Kind::errorBody},
                                                 {"endless 401 body", Kind::signIn},
                                                 {"2 GiB reply", Kind::reply},
                                                 {"fast endless valid stream", Kind::endless},
                                                 {"comment lines every 0.5 s", Kind::comments},
                                                 {"one byte a second", Kind::trickle}};

    std::printf("%-10s %-34s %11s %11s %13s  %s\n", "client", "row", "time", "GUI cpu", "peak", "outcome");
    for (const bool bedrock : {true, false}) {
        const std::string path = bedrock ? "/v1/chat/completions" : "/api/v1/chat/completions";
        const std::string type = bedrock ? "text/event-stream" : "application/json";
        const std::string fill = bedrock ? piece : std::string(64, 'w');
        const std::string head = bedrock ? std::string() : wholeHead;
        const std::string tail = bedrock ? std::string("data: [DONE]\n\n") : wholeTail;
        for (const auto& [name, kind] : rows) {
            test::LoopbackServer server;
            switch (kind) {
            case Kind::errorBody:
                serve(server, path, {.status = 500, .type = type, .fill = std::string(64, 'e'), .declared = twoGiB});
                break;
            case Kind::signIn:
                serve(server, path,
                      {.status = 401, .type = "application/json", .head = signInReason, .fill = std::string(64, ' ')});
                break;
            case Kind::reply:
                serve(server, path, {.type = type, .head = head, .fill = fill, .tail = tail, .declared = twoGiB});
                break;
            case Kind::endless:
                serve(server, path, {.type = type, .head = head, .fill = fill});
                break;
            case Kind::comments:
                serve(server, path,
                      {.type = type, .head = head, .fill = bedrock ? ": keep-alive\n" : " ", .pause = 500ms});
                break;
            case Kind::trickle:
                serve(server, path, {.type = type, .head = head, .fill = "d", .pause = 1000ms});
                break;
            }
            if (!server.start())
                return 1;
            settings.setValue(SettingsKeys::bedrockEndpointOverride, server.url(QStringLiteral("/")).toString());
            ChatClient client(bedrock ? ChatEndpoint::bedrock(settings)
                                      : ChatEndpoint::openRouter(server.url(QStringLiteral("/"))),
                              [](const QString&) { return std::optional<QString>(QStringLiteral("bench-key")); });
            client.setDeadlineForTesting(10s);
            const Figures figures = measure([&](const CancelToken& token, auto report) {
                ChatClient::Request request;
                request.transcript = QStringLiteral("Patient seen today.");
                request.systemPrompt = QStringLiteral("Write a note.");
                request.modelId = QStringLiteral("model");
                client.enhance(request, token, [report](Result<ChatClient::Reply> result) {
                    report(result.ok() ? QStringLiteral("succeeded, %1 chars").arg(result.value().text.size())
                                       : result.error().message);
                });
            });
            print(bedrock ? "Bedrock" : "OpenRouter", name, figures);
        }
    }

    BoundedNetwork network;
    // 10 million entries of 27 bytes: 270 MB of valid JSON.
    const std::string entry = R"({"type":"text","text":"p"},)";
    const std::string entriesHead = R"({"jsonrpc":"2.0","id":2,"result":{"content":[)";
    const std::string entriesTail = R"({"type":"text","text":"end"}]}})";
    const Body research[] = {{.type = "application/json",
                              .head = entriesHead,
                              .fill = entry,
                              .tail = entriesTail,
                              .declared = entriesHead.size() + 10'000'000 * entry.size() + entriesTail.size()},
                             {.type = "text/event-stream", .fill = "data: \xff\xfe\xc3\x28 not UTF-8 \xed\xa0\x80\n"},
                             {.status = 401, .type = "application/json", .fill = std::string(64, ' ')}};
    const char* researchRows[] = {"answer of 10 million entries", "endless invalid UTF-8 lines", "endless 401 body"};
    for (size_t row = 0; row < std::size(research); ++row) {
        test::LoopbackServer server;
        serveResearch(server, research[row]);
        if (!server.start())
            return 1;
        settings.setValue(SettingsKeys::researchMcpBaseUrl, server.url(QStringLiteral("/base")).toString());
        ResearchTokenSource tokens;
        tokens.validCredential = [](std::function<void(Result<ResearchCredential>)> done) {
            done(ResearchCredential{QStringLiteral("bench-token"), true});
        };
        tokens.refresh = [](std::function<void(Result<void>)> done) { done({}); };
        ResearchSearchClient searcher(network, settings, tokens, nullptr, ResearchSearchClient::LoopbackHttp::allowed,
                                      10s);
        const Figures figures = measure([&](const CancelToken& token, auto report) {
            searcher.search(QStringLiteral("statins"), false, token, [report](Result<QString> result) {
                report(result.ok() ? QStringLiteral("succeeded, %1 chars").arg(result.value().size())
                                   : result.error().message);
            });
        });
        print("research", researchRows[row], figures);
    }

    const QString certificate = dir.filePath(QStringLiteral("peer.pem"));
    const QString key = dir.filePath(QStringLiteral("peer.key"));
    if (makeCertificate(certificate, key)) {
        parallelRow(network, certificate, key);
        reuseRow(network, certificate, key);
        resumeRow(network, certificate, key);
        exitRow(certificate, key);
    } else {
        std::printf("%-10s %-34s  openssl could not make a certificate\n", "TLS", "parallel, reuse and exit rows");
    }

    test::LoopbackServer host;
    serve(host, "/model.bin", {.type = "application/octet-stream", .fill = std::string(64, 'm')});
    serve(host, "/signed.bin", {.status = 401, .type = "application/octet-stream", .fill = std::string(64, 'm')});
    if (!host.start())
        return 1;
    // Named fields, not a pair taken apart: clang 14 lets no lambda capture a structured binding.
    const struct {
        const char* name;
        const char* path;
    } downloads[] = {{"past a 1 MB pinned size, endless", "/model.bin"}, {"endless 401 body", "/signed.bin"}};
    for (const auto& download : downloads) {
        const Figures figures = measure([&](const CancelToken& token, auto report) {
            FileDownload::Options options;
            options.maxBytes = 1'000'000;
            options.folder = dir.path();
            FileDownload::start(
                &network, host.url(QString::fromLatin1(download.path)), options, &app, token, {},
                [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
                [report](Result<FileDownload::Downloaded> result) {
                    report(result.ok() ? QStringLiteral("succeeded, %1 bytes").arg(QFile(result.value().path).size())
                                       : result.error().message);
                });
        });
        print("download", download.name, figures);
    }
    return 0;
}
