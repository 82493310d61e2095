// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LoopbackHost.h"

#include <QTest>
#include <QUrl>

using namespace vantrel;

// Plain http is allowed only to these hosts, so a host that merely looks local must not pass.
class TestLoopbackHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tellsThisMachineFromOthers_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << "http://localhost:8080/" << true;
        // QUrl puts the host in lower case, so the function is handed localhost here.
        QTest::newRow("localhost in capitals") << "http://LocalHost/" << true;
        QTest::newRow("IPv4 loopback") << "http://127.0.0.1:1/" << true;
        QTest::newRow("elsewhere in 127/8") << "http://127.8.9.10/" << true;
        // QUrl::host() returns the address without its brackets, as ::1.
        QTest::newRow("IPv6 loopback") << "http://[::1]:9/" << true;
        // Matching on the start of the name would let this one and the next through.
        QTest::newRow("a name under localhost") << "http://localhost.example.org/" << false;
        QTest::newRow("a name starting with the address") << "http://127.0.0.1.example.org/" << false;
        QTest::newRow("a private address") << "http://192.168.1.2/" << false;
        // This address stands for all interfaces when listening and lies outside 127/8.
        QTest::newRow("any address") << "http://0.0.0.0/" << false;
        // The host is an empty string here, which must count as not loopback.
        QTest::newRow("no host") << "file:///tmp/x" << false;
    }

    void tellsThisMachineFromOthers() {
        QFETCH(QString, url);
        QFETCH(bool, loopback);
        QCOMPARE(isLoopbackHost(QUrl(url).host()), loopback);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackHost)
#include "TestLoopbackHost.moc"
