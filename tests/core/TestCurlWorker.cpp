// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "core/BoundedReply.h"
#include "core/CurlWorker.h"
#include "core/NetworkFailure.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

/// Set in the environment of a copy of this program that exits while its exchanges run.
constexpr char exitChildPort[] = "VANTREL_TEST_EXIT_WHILE_BUSY_PORT";
constexpr int busyExchanges = 200;

/// A peer on 127.0.0.1 that accepts connections and says nothing: a TLS handshake with it never ends.
class SilentPeer {
public:
    SilentPeer() {
        m_server.listen(QHostAddress::LocalHost);
        m_server.setMaxPendingConnections(1000);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_open;
                ++m_accepted;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --m_open;
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int open() const { return m_open; }
    int accepted() const { return m_accepted; }

private:
    QTcpServer m_server;
    int m_open = 0;
    int m_accepted = 0;
};

/// The copy of this program: starts busyExchanges TLS exchanges with the peer, and calls exit() while they run.
int exitWhileBusy(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BoundedNetwork network;
    std::vector<QNetworkReply*> replies;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(qEnvironmentVariable(exitChildPort)));
    for (int i = 0; i < busyExchanges; ++i)
        replies.push_back(network.get(QNetworkRequest(url)));
    // exit(), not a return from main: the application and its replies stay as they are, mid-exchange.
    QTimer::singleShot(500, &app, [] { std::exit(0); });
    return app.exec();
}

} // namespace

// The transport thread as the process sees it: a start that failed is tried again, and exit() with exchanges
// running ends the process cleanly.
class TestCurlWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First in this program, so the failing start is the worker's first one.
    void aWorkerThatCouldNotStartIsTriedAgain() {
        SilentPeer peer;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()));
        BoundedNetwork network;
        CurlWorker::failNextStartForTesting();
        {
            std::unique_ptr<QNetworkReply> refused(network.get(QNetworkRequest(url)));
            QSignalSpy finished(refused.get(), &QNetworkReply::finished);
            QVERIFY(finished.wait(5'000));
            QCOMPARE(networkFailure(*refused, QStringLiteral("The research service")).message,
                     QStringLiteral("The network connection could not be started: the system could not start a "
                                    "thread (Resource temporarily unavailable). Close other programs and try again."));
            QCOMPARE(peer.open(), 0);
        }
        // The next request starts the worker anew, and reaches the peer.
        std::unique_ptr<QNetworkReply> admitted(network.get(QNetworkRequest(url)));
        QTRY_COMPARE(peer.open(), 1);
        QVERIFY(!admitted->isFinished());
    }

    // exit() while TLS handshakes run: the worker is stopped before the libraries' clean-up, so no thread of
    // ours runs into it (it used to crash there).
    void exitWithExchangesRunningIsClean() {
        for (int run = 0; run < 5; ++run) {
            SilentPeer peer;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(exitChildPort), QString::number(peer.port()));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            QSignalSpy finished(&child, &QProcess::finished);
            QVERIFY(finished.wait(20'000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            QVERIFY(peer.accepted() > 0); // the exchanges were running when the child exited
        }
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(exitChildPort))
        return exitWhileBusy(argc, argv);
    QCoreApplication app(argc, argv);
    TestCurlWorker test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCurlWorker.moc"
