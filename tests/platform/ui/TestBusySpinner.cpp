// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/BusySpinner.h"
#include "support/EventCount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QStyleFactory>
#include <QTest>

using namespace vantrel;
using test::EventCount;

class TestBusySpinner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // The style would step the stripes at the display's rate, sixty redraws a second of the bar and of what lies
    // behind it.
    void movesAtItsFrameRate() {
        QWidget window;
        auto* spinner = new BusySpinner(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        EventCount paints(*spinner, QEvent::Paint);
        QSet<QByteArray> looks;
        int grabs = 0;
        const auto lookAgain = [&] {
            const QImage look = spinner->grab().toImage();
            looks.insert(QByteArray(reinterpret_cast<const char*>(look.constBits()), look.sizeInBytes()));
            ++grabs;
            return looks.size() > 1 && paints.count() - grabs >= 3;
        };
        QElapsedTimer clock;
        clock.start();
        // Until it has moved and redrawn itself a few times: a bar at sixty redraws a second has done so too early.
        QTRY_VERIFY_WITH_TIMEOUT(lookAgain(), 10000);
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY2(looks.size() > 1, "the stripes stand still");
        // Each grab paints it once more; the rest is its own redrawing on screen.
        const int redraws = paints.count() - grabs;
        QVERIFY2(redraws >= 3 && redraws <= elapsedMs * BusySpinner::frameRate / 1000 + 1,
                 qPrintable(QStringLiteral("%1 redraws in %2 ms").arg(redraws).arg(elapsedMs)));
    }

    void aHiddenBarStandsStill() {
        QWidget window;
        auto* spinner = new BusySpinner(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const EventCount running(*spinner, QEvent::Paint);
        QTRY_VERIFY(running.count() >= 2); // it redraws of itself, then it is hidden
        spinner->hide();
        EventCount paints(*spinner, QEvent::Paint);
        QTest::qWait(3 * 1000 / BusySpinner::frameRate); // three frames' time: a moving bar would have redrawn
        QCOMPARE(paints.count(), 0);
        spinner->show();
        QTRY_VERIFY(paints.count() >= 3);
    }
};

QTEST_MAIN(TestBusySpinner)
#include "TestBusySpinner.moc"
