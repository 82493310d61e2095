// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "core/BoundedReply.h"
#include "core/NetworkFailure.h"
#include "support/LoopbackServer.h"
#include "support/PeakResident.h"
#include "support/RawHttpPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <httplib.h>
#include <limits>
#include <map>
#include <sys/resource.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

using Kind = BoundedReply::Refusal::Kind;
constexpr qint64 budget = 10'000;
constexpr qint64 errorBudget = 100;
constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
constexpr int noDeadline = -1;

/// Sends one chunk every `every` without end (octet-stream, which the server does not compress).
void stream(const test::LoopbackServer& server, httplib::Response& response, std::chrono::milliseconds every,
            std::string chunk) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [server = &server, every, chunk](size_t, httplib::DataSink& sink) {
                                              return server->pause(every) && sink.write(chunk.data(), chunk.size());
                                          });
}

/**
 * A peer on 127.0.0.1 that records the first line of each request and answers it with `answer(line)`, or holds
 * the connection without a word when that is empty; its side closes when the client closes.
 */
class LinePeer {
public:
    explicit LinePeer(std::function<QByteArray(const QByteArray& line)> answer) : m_answer(std::move(answer)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    const QList<QByteArray>& lines() const { return m_lines; }
    /// Connections accepted and not yet closed.
    int open() const { return m_open; }

private:
    void serve(QTcpSocket* socket) {
        ++m_open;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Only a request's first line counts; what follows it is read and dropped.
            if (socket->property("seen").toBool()) {
                socket->readAll();
                return;
            }
            if (!socket->canReadLine())
                return;
            socket->setProperty("seen", true);
            const QByteArray line = socket->readLine().trimmed();
            socket->readAll();
            m_lines.append(line);
            if (const QByteArray answer = m_answer(line); !answer.isEmpty()) {
                socket->write(answer);
                socket->disconnectFromHost();
            }
        });
    }

    QTcpServer m_server;
    std::function<QByteArray(const QByteArray&)> m_answer;
    QList<QByteArray> m_lines;
    int m_open = 0;
};

/// A peer on 127.0.0.1 that answers every request "ok" and keeps the connection open for the next one (HTTP/1.1
/// keep-alive); it counts the connections it accepted.
class KeepAlivePeer {
public:
    KeepAlivePeer() {
        m_server.listen(QHostAddress::LocalHost);
        m_server.setMaxPendingConnections(1000);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_accepted;
                ++m_open;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --m_open;
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
                    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
                        pending.remove(0, end + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                    }
                    socket->setProperty("pending", pending);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(m_server.serverPort())); }
    int accepted() const { return m_accepted; }
    int open() const { return m_open; }

private:
    QTcpServer m_server;
    int m_accepted = 0;
    int m_open = 0;
};

/// How a proxy on 127.0.0.1 fails the tunnel (or the plain request) it is asked for.
enum class ProxyFault { closes, notHttp, garbageInTunnel, endlessSignIn };

/// A proxy that fails every request it gets by `fault`, counting what it sent.
class FailingProxy {
public:
    explicit FailingProxy(ProxyFault fault) : m_fault(fault) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const bool first = !socket->property("seen").toBool();
            socket->setProperty("seen", true);
            socket->readAll();
            switch (m_fault) {
            case ProxyFault::closes:
                socket->disconnectFromHost();
                break;
            case ProxyFault::notHttp:
                send(socket, "SSH-2.0-OpenSSH_9.2\r\n");
                socket->disconnectFromHost();
                break;
            case ProxyFault::garbageInTunnel:
                // The tunnel opens; what answers the TLS greeting in it is no TLS.
                if (first) {
                    send(socket, "HTTP/1.1 200 Connection established\r\n\r\n");
                } else {
                    send(socket, "this is no secure connection\r\n");
                    socket->disconnectFromHost();
                }
                break;
            case ProxyFault::endlessSignIn:
                if (!first)
                    break;
                send(socket,
                     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"clinic\"\r\n"
                     "Content-Length: 100000000000\r\n\r\n");
                // The body, as fast as the client takes it.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (socket->bytesToWrite() < (256 << 10))
                        send(socket, QByteArray(64 << 10, 'x'));
                });
                send(socket, QByteArray(64 << 10, 'x'));
                break;
            }
        });
    }
    void send(QTcpSocket* socket, const QByteArray& bytes) { m_sent += socket->write(bytes); }

    QTcpServer m_server;
    ProxyFault m_fault;
    qint64 m_sent = 0;
};

/// Sets environment variables for one test and puts back what was there before.
class EnvironmentScope {
public:
    ~EnvironmentScope() {
        for (const auto& [name, value] : m_before) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name) {
        if (!m_before.contains(name))
            m_before[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<QByteArray, std::optional<QByteArray>> m_before;
};

/// This process's threads or open descriptors: the entries of /proc/self/task or /proc/self/fd.
int entriesIn(const char* folder) {
    return int(
        QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

/// The names of this process's threads, for a failure's message.
QString threadNames() {
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        names.append(name.open(QIODevice::ReadOnly) ? QString::fromLatin1(name.readAll().trimmed()) : task);
    }
    return names.join(QLatin1Char(' '));
}

/// Holds the address space to `bytes` (as `ulimit -v` does) while it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes) {
        m_held = ::getrlimit(RLIMIT_AS, &m_before) == 0;
        rlimit limit = m_before;
        limit.rlim_cur = std::min(bytes, m_before.rlim_max);
        m_held = m_held && ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() {
        if (m_held)
            ::setrlimit(RLIMIT_AS, &m_before);
    }
    bool held() const { return m_held; }

private:
    rlimit m_before{};
    bool m_held = false;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<Kind>)

// Each row is a peer that misbehaves in one way; the reply must end soon, bounded, with the reason kept.
class TestBoundedReply : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LoopbackServer> m_server;
    std::unique_ptr<test::LoopbackServer> m_elsewhere;

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<test::LoopbackServer>();
        m_elsewhere = std::make_unique<test::LoopbackServer>();
        httplib::Server& server = m_server->server();
        test::LoopbackServer* self = m_server.get();
        server.Post(R"(/body/(\d+))", [self](const httplib::Request& request, httplib::Response& response) {
            self->seen(request);
            response.set_content(std::string(std::stoul(request.matches[1]), 'a'), "application/octet-stream");
        });
        server.Post("/error", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content(std::string(errorBudget, 'e') + std::string(budget, 'x'), "application/octet-stream");
        });
        // A sign-in answer (its challenge header or none) whose body never ends, as a service sends after a key
        // rotation: an error answer like any other.
        server.Post(
            R"(/signin/(\d+)(/challenge)?)", [self](const httplib::Request& request, httplib::Response& response) {
                response.status = std::stoi(request.matches[1]);
                if (request.matches[2].matched)
                    response.set_header(response.status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", "Bearer");
                stream(*self, response, 1ms, std::string(16 * 1024, 'e'));
            });
        server.Post("/drip", [self](const httplib::Request&, httplib::Response& response) {
            stream(*self, response, 20ms, "a");
        });
        server.Post("/trickle", [self](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [self](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= 10) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return self->pause(50ms) && sink.write("a", 1);
                                                  });
        });
        // Announces far more than the budget, then sends it too slowly to ever pass the budget by counting.
        server.Post("/declares-more", [self](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                size_t(50) << 20, "application/octet-stream",
                [self](size_t, size_t, httplib::DataSink& sink) { return self->pause(1s) && sink.write("a", 1); });
        });
        server.Post("/endless", [self](const httplib::Request&, httplib::Response& response) {
            stream(*self, response, 1ms, std::string(16 * 1024, 'a'));
        });
        server.Post("/silent", [self](const httplib::Request&, httplib::Response& response) {
            stream(*self, response, 60s, "a");
        });
        server.Post("/away", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 307;
            response.set_header("Location", m_elsewhere->url(QStringLiteral("/capture")).toString().toStdString());
        });
        test::LoopbackServer* elsewhere = m_elsewhere.get();
        m_elsewhere->server().Post("/capture",
                                   [elsewhere](const httplib::Request& request, httplib::Response& response) {
                                       elsewhere->seen(request);
                                       response.set_content("captured", "text/plain");
                                   });
        QVERIFY(m_server->start());
        QVERIFY(m_elsewhere->start());
    }

    void cleanup() {
        m_server.reset();
        m_elsewhere.reset();
    }

    void answersEndBoundedInBytesAndTime_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("originBound");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("inactivityMs");
        QTest::addColumn<std::optional<Kind>>("refusal");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("capturedRequests");
        QTest::addColumn<qint64>("maxBytes");

        const std::optional<Kind> none;
        QTest::newRow("exactly the budget")
            << "/body/10000" << true << 10'000 << 10'000 << none << QByteArray(budget, 'a') << 0 << budget;
        QTest::newRow("one byte past the budget") << "/body/10001" << true << 10'000 << 10'000
                                                  << std::optional(Kind::tooLarge) << QByteArray() << 0 << budget;
        QTest::newRow("an unbounded budget takes an answer of no declared length")
            << "/trickle" << true << 10'000 << 10'000 << none << QByteArray(10, 'a') << 0 << unbounded;
        QTest::newRow("an endless stream")
            << "/endless" << true << 10'000 << 10'000 << std::optional(Kind::tooLarge) << QByteArray() << 0 << budget;
        QTest::newRow("a declared length past the budget is refused before the body")
            << "/declares-more" << true << 10'000 << 10'000 << std::optional(Kind::tooLarge) << QByteArray() << 0
            << budget;
        QTest::newRow("an error answer keeps its first part")
            << "/error" << true << 10'000 << 10'000 << none << QByteArray(errorBudget, 'e') << 0 << budget;
        for (const char* path : {"/signin/401", "/signin/401/challenge", "/signin/407", "/signin/407/challenge"}) {
            QTest::addRow("an endless answer to %s is cut like any error answer", path)
                << path << true << 10'000 << 10'000 << none << QByteArray(errorBudget, 'e') << 0 << budget;
        }
        QTest::newRow("a dripping server meets the deadline")
            << "/drip" << true << 500 << 10'000 << std::optional(Kind::deadline) << QByteArray() << 0 << budget;
        QTest::newRow("without a deadline a slow answer ends whole")
            << "/trickle" << true << noDeadline << 10'000 << none << QByteArray(10, 'a') << 0 << budget;
        QTest::newRow("a silent server meets the inactivity time")
            << "/silent" << true << 10'000 << 300 << std::optional(Kind::inactivity) << QByteArray() << 0 << budget;
        QTest::newRow("an origin-bound request refuses a redirect")
            << "/away" << true << 10'000 << 10'000 << std::optional(Kind::redirected) << QByteArray() << 0 << budget;
        QTest::newRow("an open request follows a redirect")
            << "/away" << false << 10'000 << 10'000 << none << QByteArray("captured") << 1 << budget;
    }

    void answersEndBoundedInBytesAndTime() {
        QFETCH(QString, path);
        QFETCH(bool, originBound);
        QFETCH(int, deadlineMs);
        QFETCH(int, inactivityMs);
        QFETCH(std::optional<Kind>, refusal);
        QFETCH(QByteArray, body);
        QFETCH(int, capturedRequests);
        QFETCH(qint64, maxBytes);

        const test::PeakResident memory;
        BoundedNetwork network;
        QNetworkRequest request(m_server->url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        if (originBound)
            BoundedReply::bindToOrigin(request);
        else
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = network.post(request, QByteArrayLiteral("secret"));
        BoundedReply::Limits limits;
        limits.maxBytes = maxBytes;
        limits.maxErrorBytes = errorBudget;
        if (deadlineMs == noDeadline)
            limits.deadline = std::nullopt;
        else
            limits.deadline = std::chrono::milliseconds(deadlineMs);
        limits.inactivity = std::chrono::milliseconds(inactivityMs);
        limits.redirects = originBound ? BoundedReply::Redirects::none : BoundedReply::Redirects::anyHttps;
        BoundedReply* bounded = BoundedReply::attach(reply, limits);
        // A streaming reader takes its bytes as they come; what it holds is bounded all the same.
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += bounded->read(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(15'000));
        received += bounded->read();

        QCOMPARE(bounded->refusal() ? std::optional(bounded->refusal()->kind) : std::nullopt, refusal);
        if (!refusal)
            QCOMPARE(received, body);
        QVERIFY2(received.size() <= maxBytes, qPrintable(QString::number(received.size())));
        QCOMPARE(int(m_elsewhere->seenRequests().size()), capturedRequests);
        // Well before the 15 s wait: each refusal comes at its own limit, any other answer at once (generous for a
        // loaded machine).
        const int firstLimit = deadlineMs == noDeadline ? inactivityMs : std::min(deadlineMs, inactivityMs);
        const int allowedMs = refusal ? firstLimit + 3'000 : 3'000;
        QVERIFY2(clock.elapsed() < allowedMs, qPrintable(QString::number(clock.elapsed())));
        // What the reply held: its read buffer and what the transport reads at a time, not a stream's worth.
        QVERIFY2(memory.grownBytes() < (32 << 20), qPrintable(QString::number(memory.grownBytes())));
        delete reply;
    }

    // Framing is part of what an answer costs: a peer that sends it without end is refused at the budget (or at
    // once, where the framing is invalid), and the connection is closed right after.
    void framingWithoutEndIsRefused_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("fill");
        QTest::addColumn<std::optional<Kind>>("refusal");
        QTest::addColumn<QString>("errorSays"); // empty: whatever the transport says
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("a chunk size line of endless digits")
            << chunked << QByteArray("0") << std::optional<Kind>() << QString();
        QTest::newRow("a chunk extension without end")
            << chunked + "5;name=" << QByteArray("x") << std::optional(Kind::tooLarge) << QString();
        QTest::newRow("a chunk of the largest size") << chunked + "7fffffffffffffff\r\n"
                                                     << QByteArray("a") << std::optional(Kind::tooLarge) << QString();
        QTest::newRow("an endless sign-in answer in chunks")
            << QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "7fffffffffffffff\r\n")
            << QByteArray("e") << std::optional<Kind>() << QString();
        // Nothing asks for another protocol, so what follows a switch to one is refused, not read as a body.
        QTest::newRow("an unrequested switch of protocol")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
            << QByteArray("w") << std::optional<Kind>()
            << QStringLiteral("The server switched to another protocol that was not asked for, so its answer was not "
                              "read.");
    }
    void framingWithoutEndIsRefused() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, fill);
        QFETCH(std::optional<Kind>, refusal);
        QFETCH(QString, errorSays);
        test::RawHttpPeer peer(head, fill);
        const test::PeakResident memory;
        BoundedNetwork network;
        QNetworkRequest request(peer.url());
        BoundedReply::bindToOrigin(request);
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        BoundedReply::Limits limits;
        limits.maxBytes = budget;
        limits.maxErrorBytes = errorBudget;
        limits.deadline = 10s;
        limits.inactivity = 10s;
        BoundedReply* bounded = BoundedReply::attach(reply.get(), limits);
        QByteArray received;
        connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += bounded->read(); });
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(15'000));
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(bounded->refusal() ? std::optional(bounded->refusal()->kind) : std::nullopt, refusal);
        QVERIFY(reply->error() != QNetworkReply::NoError);
        if (!errorSays.isEmpty()) {
            QCOMPARE(networkFailure(*reply, QStringLiteral("The server")).message, errorSays);
            QCOMPARE(received, QByteArray());
        }
        QVERIFY2(received.size() <= budget, qPrintable(QString::number(received.size())));
        QVERIFY2(elapsed < 3'000, qPrintable(QString::number(elapsed)));
        QVERIFY2(memory.grownBytes() < (32 << 20), qPrintable(QString::number(memory.grownBytes())));
        // Nothing reads on after the end: the peer sees its connection closed, long before any time limit.
        QTRY_VERIFY_WITH_TIMEOUT(peer.clientClosed(), 1'000);
    }

    // Checked as a rule: the loopback servers speak http only, so no https answer can redirect here.
    void openRequestsNeverRedirectDownToHttp_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("followed");
        QTest::newRow("https to another https host") << "https://hub.example/f"
                                                     << "https://cdn.example/f" << true;
        QTest::newRow("https down to http on this machine") << "https://hub.example/f"
                                                            << "http://127.0.0.1:8/f" << false;
        QTest::newRow("https down to http elsewhere") << "https://hub.example/f"
                                                      << "http://cdn.example/f" << false;
        QTest::newRow("loopback http up to https") << "http://127.0.0.1:8/f"
                                                   << "https://cdn.example/f" << true;
        QTest::newRow("loopback http within loopback") << "http://127.0.0.1:8/f"
                                                       << "http://127.0.0.1:9/f" << true;
        QTest::newRow("loopback http out to http") << "http://127.0.0.1:8/f"
                                                   << "http://cdn.example/f" << false;
        QTest::newRow("https to another scheme") << "https://hub.example/f"
                                                 << "ftp://cdn.example/f" << false;
    }
    void openRequestsNeverRedirectDownToHttp() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, followed);
        QCOMPARE(BoundedReply::mayRedirect(QUrl(from), QUrl(to)), followed);
    }

    // However many exchanges start at once, the process keeps its one transport thread and refuses none: what
    // passes the connections one host may have waits in libcurl's queue, and nothing aborts under an address space
    // of 6 GB (where a thread per exchange ran out).
    void manySimultaneousExchangesAreAllAnswered() {
        constexpr int started = 1000;
        KeepAlivePeer peer;
        QNetworkRequest request(peer.url());
        BoundedReply::bindToOrigin(request);
        BoundedNetwork network;
        {
            // The transport thread starts with the first exchange and stays: it is part of the baseline.
            std::unique_ptr<QNetworkReply> first(network.get(request));
            QTRY_VERIFY(first->isFinished());
        }
        const int threads = entriesIn("/proc/self/task");

        const AddressSpaceLimit limit(6'000'000ull * 1024);
        QVERIFY(limit.held());
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        int answered = 0;
        QStringList failures;
        int mostOpen = 0;
        for (int i = 0; i < started; ++i) {
            replies.emplace_back(network.get(request));
            QNetworkReply* reply = replies.back().get();
            connect(reply, &QNetworkReply::finished, this, [&, reply] {
                mostOpen = std::max(mostOpen, peer.open());
                if (reply->error() == QNetworkReply::NoError && reply->readAll() == "ok")
                    ++answered;
                else
                    failures.append(reply->errorString());
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(answered + int(failures.size()), started, 60'000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0)));
        QVERIFY2(peer.open() <= 16 && mostOpen <= 16, qPrintable(QString::number(mostOpen)));
        // The exchanges add no thread (a few of Qt's or the system's own may come and go meanwhile).
        QVERIFY2(entriesIn("/proc/self/task") <= threads + 8, qPrintable(threadNames()));
    }

    // Cancelled exchanges leave at once: right after a storm of them, every new request is admitted and answered,
    // and the cancelled ones close their connections and leave no thread behind.
    void aCancelStormLeavesRoomAtOnce() {
        constexpr int cancelled = 300;
        constexpr int after = 300;
        LinePeer silent([](const QByteArray&) { return QByteArray(); });
        QNetworkRequest held(QUrl(QStringLiteral("http://%1/held").arg(silent.address())));
        BoundedReply::bindToOrigin(held);
        BoundedNetwork network;
        {
            std::unique_ptr<QNetworkReply> first(network.get(held));
            QTRY_COMPARE(silent.open(), 1);
        }
        QTRY_COMPARE(silent.open(), 0);
        const int threads = entriesIn("/proc/self/task");

        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < cancelled; ++i)
            replies.emplace_back(network.get(held));
        QTRY_COMPARE_WITH_TIMEOUT(silent.open(), 16, 10'000);
        for (const auto& reply : replies)
            reply->abort();
        replies.clear();

        KeepAlivePeer peer;
        QNetworkRequest request(peer.url());
        BoundedReply::bindToOrigin(request);
        int answered = 0;
        QStringList failures;
        for (int i = 0; i < after; ++i) {
            replies.emplace_back(network.get(request));
            QNetworkReply* reply = replies.back().get();
            connect(reply, &QNetworkReply::finished, this, [&, reply] {
                if (reply->error() == QNetworkReply::NoError && reply->readAll() == "ok")
                    ++answered;
                else
                    failures.append(reply->errorString());
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(answered + int(failures.size()), after, 30'000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0)));
        QTRY_COMPARE_WITH_TIMEOUT(silent.open(), 0, 10'000);
        replies.clear();
        QTRY_COMPARE(entriesIn("/proc/self/task"), threads);
    }

    // Requests to one host one after another go over one connection, as a client that keeps its connections does.
    void requestsToOneHostShareAConnection() {
        KeepAlivePeer peer;
        BoundedNetwork network;
        for (int i = 0; i < 3; ++i) {
            QNetworkRequest request(peer.url());
            BoundedReply::bindToOrigin(request);
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            QVERIFY(finished.wait(10'000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("ok"));
        }
        QCOMPARE(peer.accepted(), 1);
    }

    // The desktop's proxy, as the environment names it: requests to a service go through it (CONNECT for https,
    // the absolute form for http), and a failure there names the proxy by its address alone; this machine and the
    // hosts no_proxy names go straight.
    void proxyFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QString>("url"); // "loopback": the test's own server
        QTest::addColumn<QByteArray>("proxySees");
        QTest::newRow("http_proxy") << QByteArray("http_proxy") << QByteArray() << "http://service.example/notes"
                                    << QByteArray("POST http://service.example/notes HTTP/1.1");
        QTest::newRow("HTTP_PROXY") << QByteArray("HTTP_PROXY") << QByteArray() << "http://service.example/notes"
                                    << QByteArray("POST http://service.example/notes HTTP/1.1");
        QTest::newRow("https_proxy") << QByteArray("https_proxy") << QByteArray() << "https://service.example/notes"
                                     << QByteArray("CONNECT service.example:443 HTTP/1.1");
        QTest::newRow("HTTPS_PROXY") << QByteArray("HTTPS_PROXY") << QByteArray() << "https://service.example/notes"
                                     << QByteArray("CONNECT service.example:443 HTTP/1.1");
        QTest::newRow("no_proxy goes straight")
            << QByteArray("https_proxy") << QByteArray("no_proxy") << "https://service.example/notes" << QByteArray();
        QTest::newRow("NO_PROXY goes straight")
            << QByteArray("http_proxy") << QByteArray("NO_PROXY") << "http://service.example/notes" << QByteArray();
        QTest::newRow("this machine goes straight")
            << QByteArray("http_proxy") << QByteArray() << "loopback" << QByteArray();
    }
    void proxyFromTheEnvironment() {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, noProxy);
        QFETCH(QString, url);
        QFETCH(QByteArray, proxySees);
        // Tunnels are refused: this proxy cannot speak TLS to the test. A plain request is answered for the service.
        LinePeer proxy([](const QByteArray& line) {
            return line.startsWith("CONNECT") ? QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                                              : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nproxy!");
        });
        EnvironmentScope environment;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            environment.unset(name);
        environment.set(variable.constData(), "http://clinic:s3cret@" + proxy.address().toLatin1());
        if (!noProxy.isEmpty())
            environment.set(noProxy.constData(), "intranet,.service.example");

        BoundedNetwork network;
        QNetworkRequest request(url == u"loopback" ? m_server->url(QStringLiteral("/body/6")) : QUrl(url));
        BoundedReply::bindToOrigin(request);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArrayLiteral("note")));
        BoundedReply* bounded = BoundedReply::attach(reply.get(), {});
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10'000));

        QCOMPARE(proxy.lines(), proxySees.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{proxySees});
        if (url == u"loopback")
            QCOMPARE(bounded->read(), QByteArray("aaaaaa"));
        else if (proxySees.startsWith("POST"))
            QCOMPARE(bounded->read(), QByteArray("proxy!"));
        else if (proxySees.startsWith("CONNECT")) {
            QCOMPARE(reply->error(), QNetworkReply::ProxyConnectionRefusedError);
            QCOMPARE(
                networkFailure(*reply, QStringLiteral("The research service")).message,
                QStringLiteral("The proxy at %1 refused the connection (it answered 403). Check the proxy named in "
                               "the environment variable %2, or ask whoever runs the clinic's network.")
                    .arg(proxy.address(), QString::fromLatin1(variable)));
        }
    }

    // Each way a proxy can fail is said as the proxy's, by its address and the variable that named it, and never
    // with its password; a refusal's endless body is not read; a setting that cannot be read is said, and nothing
    // goes out.
    void proxyFailuresNameTheProxy_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("fault");        // a ProxyFault, or -1: nothing listens at the proxy's address
        QTest::addColumn<QByteArray>("value"); // the variable's value when not the proxy's own address
        QTest::addColumn<QString>("sentence"); // {proxy}: the proxy's address
        const QString https = QStringLiteral("https://service.example/notes");
        const QString advice = QStringLiteral(" Check the proxy named in the environment variable https_proxy, or ask "
                                              "whoever runs the clinic's network.");
        QTest::newRow("closes at the tunnel request")
            << QByteArray("https_proxy") << https << int(ProxyFault::closes) << QByteArray()
            << QStringLiteral("The proxy at {proxy} closed the connection without an answer.") + advice;
        QTest::newRow("answers no HTTP")
            << QByteArray("https_proxy") << https << int(ProxyFault::notHttp) << QByteArray()
            << QStringLiteral("The proxy at {proxy} sent a reply that could not be read.") + advice;
        QTest::newRow("opens the tunnel, then garbage")
            << QByteArray("https_proxy") << https << int(ProxyFault::garbageInTunnel) << QByteArray()
            << QStringLiteral(
                   "The proxy at {proxy} let the connection through, but no verified secure connection to the "
                   "research service came back, so nothing was sent.") +
                   advice;
        QTest::newRow("asks for a password with an endless body")
            << QByteArray("https_proxy") << https << int(ProxyFault::endlessSignIn) << QByteArray()
            << QStringLiteral("The proxy at {proxy} refused the connection: it asks for a user name and password.") +
                   advice;
        QTest::newRow("nothing listens") << QByteArray("https_proxy") << https << -1 << QByteArray()
                                         << QStringLiteral("The proxy at {proxy} refused the connection.") + advice;
        QTest::newRow("plain http: closes without an answer")
            << QByteArray("http_proxy") << QStringLiteral("http://service.example/notes") << int(ProxyFault::closes)
            << QByteArray()
            << QStringLiteral(
                   "The proxy at {proxy} closed the connection without an answer. Check the proxy named in the "
                   "environment variable http_proxy, or ask whoever runs the clinic's network.");
        const QString unreadable =
            QStringLiteral("The proxy setting in the environment variable https_proxy cannot be read: %1. Nothing was "
                           "sent. Correct the setting, or ask whoever runs the clinic's network.");
        QTest::newRow("a port past 65535")
            << QByteArray("https_proxy") << https << int(ProxyFault::closes)
            << QByteArray("http://clinic:s3cret@127.0.0.1:99999")
            << unreadable.arg(QStringLiteral("its port is not a number from 1 to 65535"));
        QTest::newRow("a star") << QByteArray("https_proxy") << https << int(ProxyFault::closes) << QByteArray("*")
                                << unreadable.arg(QStringLiteral("it names no valid host"));
        QTest::newRow("an unencoded @ in the password")
            << QByteArray("https_proxy") << https << int(ProxyFault::closes)
            << QByteArray("http://clinic:s3cret@x@127.0.0.1:3128")
            << unreadable.arg(QStringLiteral("its user name or password holds an \u201C@\u201D "
                                             "that is not written as %40"));
        QTest::newRow("a line break") << QByteArray("https_proxy") << https << int(ProxyFault::closes)
                                      << QByteArray("http://clinic:s3cret@127.0.0.1:3128\nhttp://127.0.0.1:1")
                                      << unreadable.arg(
                                             QStringLiteral("it holds a line break or another control character"));
    }
    void proxyFailuresNameTheProxy() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, url);
        QFETCH(int, fault);
        QFETCH(QByteArray, value);
        QFETCH(QString, sentence);
        FailingProxy proxy(fault < 0 ? ProxyFault::closes : ProxyFault(fault));
        QString address = proxy.address();
        if (fault < 0) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        }
        EnvironmentScope environment;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            environment.unset(name);
        environment.set(variable.constData(), value.isEmpty() ? "http://clinic:s3cret@" + address.toLatin1() : value);

        BoundedNetwork network;
        QNetworkRequest request{QUrl(url)};
        BoundedReply::bindToOrigin(request);
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        BoundedReply::Limits limits;
        limits.deadline = 10s;
        limits.inactivity = 10s;
        BoundedReply::attach(reply.get(), limits);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(15'000));

        const Error failure = networkFailure(*reply, QStringLiteral("The research service"));
        QCOMPARE(failure.message, QString(sentence).replace(QLatin1String("{proxy}"), address));
        QVERIFY2(!failure.message.contains(QLatin1String("s3cret")) &&
                     !failure.detail.contains(QLatin1String("s3cret")),
                 qPrintable(failure.detail));
        // Named at once, long before any time limit, and an endless refusal is not read on.
        QVERIFY2(clock.elapsed() < 3'000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(proxy.sent() < (4 << 20), qPrintable(QString::number(proxy.sent())));
    }

    void requestsNameTheApplication() {
        BoundedNetwork network;
        QNetworkRequest request(m_server->url(QStringLiteral("/body/1")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArrayLiteral("note")));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10'000));
        QCOMPARE(m_server->seenRequests().size(), size_t(1));
        const QString agent = QString::fromLatin1(m_server->seenRequests().front().header("user-agent"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Vantrel/\\d+\\.\\d+\\.\\d+$")).match(agent).hasMatch(),
                 qPrintable(agent));
    }

    void refusalsNameTheService() {
        const BoundedReply::Refusal redirect{Kind::redirected, {}};
        QCOMPARE(redirect.message(QStringLiteral("The research service")),
                 QStringLiteral("The research service answered with a redirect to another address; nothing was sent "
                                "there."));
    }
};

QTEST_GUILESS_MAIN(TestBoundedReply)
#include "TestBoundedReply.moc"
