// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StreamRateLimiter.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace vantrel;

// Drives a rate limiter with an interval of 0.08 through a clock the test controls. The limiter
// reads the time by calling a lambda over a local variable, so a test sets that variable before
// each request and never sleeps. The last test freezes the clock and lets several threads compete
// for one pass.
class TestStreamRateLimiter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passesAtMostOncePerInterval_data() {
        QTest::addColumn<QList<double>>("requests");
        QTest::addColumn<QList<bool>>("answers");
        QTest::newRow("first at once, too soon, then due")
            << QList<double>{10.0, 10.05, 10.09} << QList<bool>{true, false, true};
        // The clock itself may start at 0, so a limiter that took 0 as its last pass would wrongly
        // refuse this request.
        QTest::newRow("first request at time zero") << QList<double>{0.0} << QList<bool>{true};
        // The refusal at 1.07 must not move the start: 1.10 is 0.10 after the pass at 1.0 but only
        // 0.03 after the refusal.
        QTest::newRow("interval counts from the last pass")
            << QList<double>{1.0, 1.07, 1.10, 1.17, 1.19} << QList<bool>{true, false, true, false, true};
        QTest::newRow("exactly the interval passes") << QList<double>{2.0, 2.08} << QList<bool>{true, true};
    }
    void passesAtMostOncePerInterval() {
        QFETCH(QList<double>, requests);
        QFETCH(QList<bool>, answers);
        double now = 0;
        StreamRateLimiter limiter(0.08, [&now]() { return now; });
        for (qsizetype i = 0; i < requests.size(); ++i) {
            now = requests[i];
            QCOMPARE(limiter.shouldEmit(), answers[i]);
        }
    }

    void restartCountsTheIntervalFromThen() {
        double now = 1.0;
        StreamRateLimiter limiter(0.08, [&now]() { return now; });
        QVERIFY(limiter.shouldEmit());
        now = 1.05;
        limiter.restart();
        now = 1.09; // due counted from the pass, not from the restart
        QVERIFY(!limiter.shouldEmit());
        // 0.09 after the restart at 1.05, so a pass is due again.
        now = 1.14;
        QVERIFY(limiter.shouldEmit());
    }

    void producersSharingOneLimiterNeverBothPass() {
        std::atomic<double> now{5.0};
        StreamRateLimiter limiter(0.08, [&now]() { return now.load(); });
        std::atomic_int passed{0};
        std::vector<std::thread> producers;
        for (int i = 0; i < 8; ++i) {
            producers.emplace_back([&]() {
                for (int k = 0; k < 1000; ++k) {
                    if (limiter.shouldEmit())
                        ++passed;
                }
            });
        }
        // Joining comes before the count is read, and before the locals the threads hold by
        // reference go away.
        for (auto& producer : producers)
            producer.join();
        QCOMPARE(passed.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStreamRateLimiter)
#include "TestStreamRateLimiter.moc"
