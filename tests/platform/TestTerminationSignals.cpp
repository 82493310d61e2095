// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignals.h"

#include <QTest>

#include <csignal>

using namespace vantrel;

/// A signal that would end the process arrives as a Qt signal instead, and the process lives on to save.
class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endingSignalsArriveOnTheEventLoop_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void endingSignalsArriveOnTheEventLoop() {
        QFETCH(int, number);
        QObject context;
        QList<int> received;
        const TerminationSignals signals(&context, [&received](int got) { received.append(got); });
        QCOMPARE(::raise(number), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received, QList<int>{number}, 5000);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "TestTerminationSignals.moc"
