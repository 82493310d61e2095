// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FrameTimer.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace vantrel;

namespace {

qint64 nowMs() { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); }

} // namespace

class TestFrameTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two busy symbols started apart must still wake the GUI thread once per frame, not once each.
    void timersOfOneRateTickTogether() {
        FrameTimer first(20);
        FrameTimer second(20);
        QList<qint64> firstTicks;
        QList<qint64> secondTicks;
        connect(&first, &FrameTimer::frame, this, [&] { firstTicks.append(nowMs()); });
        connect(&second, &FrameTimer::frame, this, [&] { secondTicks.append(nowMs()); });
        const qint64 startedAt = nowMs();
        first.start();
        // Off the first one's frame instants, where a timer of its own would tick apart from it.
        QTest::qWait(17);
        second.start();
        QTRY_VERIFY2(secondTicks.size() >= 3, qPrintable(QStringLiteral("%1 ticks").arg(secondTicks.size())));
        first.stop();
        second.stop();
        // Once a frame, not once for each timer.
        QVERIFY(firstTicks.size() <= (nowMs() - startedAt) / 50 + 2);
        // Both fire in the same pass over the expired timers, one right after the other.
        for (const qint64 tick : std::as_const(secondTicks)) {
            const bool together = std::any_of(firstTicks.cbegin(), firstTicks.cend(),
                                              [tick](qint64 other) { return std::abs(other - tick) <= 5; });
            QVERIFY2(together, qPrintable(QStringLiteral("a tick at %1 alone").arg(tick)));
        }
    }

    void aStoppedTimerStaysQuiet() {
        FrameTimer timer(20);
        int ticks = 0;
        connect(&timer, &FrameTimer::frame, this, [&] { ++ticks; });
        timer.start();
        QTRY_VERIFY(ticks >= 2);
        timer.stop();
        QVERIFY(!timer.isActive());
        const int stoppedAt = ticks;
        QTest::qWait(3 * 50); // three frames' time
        QCOMPARE(ticks, stoppedAt);
    }
};

QTEST_MAIN(TestFrameTimer)
#include "TestFrameTimer.moc"
