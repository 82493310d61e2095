// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Popover.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

/**
 * The popover on the test display, an X server without a compositing manager, over a light window: where the
 * panel is transparent (its rounded corners, the strip beside its arrow) the window behind must show, not black.
 * The grab is saved next to the test.
 */
class TestPopoverOnDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cornersShowTheWindowBehind() {
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        const QColor ground(250, 240, 200);
        QWidget behind;
        QPalette palette = behind.palette();
        palette.setColor(QPalette::Window, ground);
        behind.setPalette(palette);
        behind.setAutoFillBackground(true);
        behind.setGeometry(40, 40, 480, 320);
        auto* anchor = new QPushButton(QStringLiteral("Open"), &behind);
        anchor->move(200, 20);
        behind.show();
        QVERIFY(QTest::qWaitForWindowExposed(&behind));

        Popover popover(240);
        auto* layout = new QVBoxLayout(popover.content());
        layout->addWidget(new QLabel(QStringLiteral("A line of content"), popover.content()));
        popover.showBelow(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        const QRect area = popover.geometry();
        const auto grab = [&popover, area] {
            return popover.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        };
        // The X server has drawn the panel once its white body shows.
        QTRY_COMPARE(grab().pixelColor(area.width() / 2, area.height() - 4), QColor(Qt::white));
        const QImage shot = grab();
        QVERIFY(shot.save(QStringLiteral(VANTREL_OUTPUT_DIR "/popover.png")));
        QCOMPARE(shot.size(), area.size());

        const int w = shot.width();
        const int h = shot.height();
        const int top = Popover::arrowHeight;
        // The outermost pixel of each corner and of the strip beside the arrow is the window behind.
        for (const QPoint outside : {QPoint(0, top), QPoint(w - 1, top), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                                     QPoint(1, 1), QPoint(w - 2, 1)})
            QVERIFY2(shot.pixelColor(outside) == ground, qPrintable(QStringLiteral("(%1,%2) is %3")
                                                                        .arg(outside.x())
                                                                        .arg(outside.y())
                                                                        .arg(shot.pixelColor(outside).name())));
        // Nothing dark anywhere in the corners: neither the cut-away part nor the panel's rounded edge.
        const int corner = 12;
        for (const QRect square :
             {QRect(0, top, corner, corner), QRect(w - corner, top, corner, corner),
              QRect(0, h - corner, corner, corner), QRect(w - corner, h - corner, corner, corner), QRect(0, 0, w, top)})
            for (int y = square.top(); y <= square.bottom(); ++y)
                for (int x = square.left(); x <= square.right(); ++x)
                    QVERIFY2(
                        shot.pixelColor(x, y).lightness() > 150,
                        qPrintable(QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(shot.pixelColor(x, y).name())));

        // The panel itself is still drawn: its white body, its outline on the straight edge, and its arrow.
        QCOMPARE(shot.pixelColor(w / 2, h - 4), QColor(Qt::white));
        QVERIFY(shot.pixelColor(0, h / 2) != ground);
        const int tip = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0)).x() - area.x();
        QCOMPARE(shot.pixelColor(tip, top - 2), QColor(Qt::white));
    }
};

QTEST_MAIN(TestPopoverOnDisplay)
#include "TestPopoverOnDisplay.moc"
