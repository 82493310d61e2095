// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FloatingPlacement.h"

#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace vantrel;
using Side = FloatingPlacement::Side;
using Align = FloatingPlacement::Align;

// Runs FloatingPlacement::place on a table of anchor positions and panel sizes and compares the
// side, corner and height limit it returns with worked values. Each row makes one call: the anchor
// is a bare widget given its rectangle, the panel no more than a size. A last check cuts the panel
// to the returned limit and requires the result to lie within the screen. Side and Align are
// declared as metatypes so that the table's columns can hold them.
Q_DECLARE_METATYPE(vantrel::FloatingPlacement::Side)
Q_DECLARE_METATYPE(vantrel::FloatingPlacement::Align)

namespace {

constexpr QSize anchorSize(40, 20);

} // namespace

/// Where a panel goes beside an anchor on the 800 × 800 test screen, the anchor 40 × 20 at the given place.
class TestFloatingPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPanelStaysOnTheScreenWithRoomForAFewLines_data() {
        QTest::addColumn<QPoint>("anchorAt");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<Side>("side");
        QTest::addColumn<bool>("mayTurn");
        QTest::addColumn<Align>("align");
        QTest::addColumn<Side>("placedSide");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<int>("heightLimit");
        const QSize panel(300, 200);
        // Centred: the anchor's middle is 380 + 20 = 400, less half the panel's 300 gives x 250.
        // The panel starts at 100 + 20 = 120, leaving 800 - 120 = 680.
        QTest::newRow("below, with room") << QPoint(380, 100) << panel << Side::below << false << Align::centred
                                          << Side::below << QPoint(250, 120) << 680;
        // No room is left below the anchor, so the panel moves up over it, to 80 pixels from the
        // bottom.
        QTest::newRow("below, the anchor at the screen's bottom edge")
            << QPoint(380, 780) << panel << Side::below << false << Align::centred << Side::below << QPoint(250, 720)
            << FloatingPlacement::minimumRoom;
        QTest::newRow("below, the anchor past the screen's bottom edge")
            << QPoint(380, 795) << panel << Side::below << false << Align::centred << Side::below << QPoint(250, 720)
            << FloatingPlacement::minimumRoom;
        // From 620 down there are 180 pixels for a panel of 200: it stays beside the anchor and
        // the limit shrinks.
        QTest::newRow("below, short of room, kept below") << QPoint(380, 600) << panel << Side::below << false
                                                          << Align::centred << Side::below << QPoint(250, 620) << 180;
        // The same anchor, free to turn: the 600 above hold the panel, so its top is 600 - 200 =
        // 400.
        QTest::newRow("below, short of room, turned above") << QPoint(380, 600) << panel << Side::below << true
                                                            << Align::centred << Side::above << QPoint(250, 400) << 600;
        QTest::newRow("above, with room") << QPoint(380, 500) << panel << Side::above << true << Align::leftEdges
                                          << Side::above << QPoint(380, 300) << 500;
        QTest::newRow("above, at the screen's top, turned below")
            << QPoint(100, 50) << panel << Side::above << true << Align::leftEdges << Side::below << QPoint(100, 70)
            << 730;
        // The anchor spans 390 to 410, so both sides offer 390, too little for 600; the tie keeps
        // the side asked for.
        QTest::newRow("above, no room on either side") << QPoint(100, 390) << QSize(300, 600) << Side::above << true
                                                       << Align::leftEdges << Side::above << QPoint(100, 0) << 390;
        // Centring gives 780 - 150 = 630, which would end at 930; the panel is pulled back to 800
        // - 300 = 500.
        QTest::newRow("centred at the right edge, shifted in")
            << QPoint(760, 100) << panel << Side::below << false << Align::centred << Side::below << QPoint(500, 120)
            << 680;
        QTest::newRow("right edges") << QPoint(500, 100) << panel << Side::below << false << Align::rightEdges
                                     << Side::below << QPoint(240, 120) << 680;
        QTest::newRow("at the left edge, shifted in") << QPoint(0, 100) << panel << Side::below << false
                                                      << Align::centred << Side::below << QPoint(0, 120) << 680;
    }
    void aPanelStaysOnTheScreenWithRoomForAFewLines() {
        QFETCH(QPoint, anchorAt);
        QFETCH(QSize, panel);
        QFETCH(Side, side);
        QFETCH(bool, mayTurn);
        QFETCH(Align, align);
        QFETCH(Side, placedSide);
        QFETCH(QPoint, topLeft);
        QFETCH(int, heightLimit);
        QWidget anchor;
        anchor.setGeometry(QRect(anchorAt, anchorSize));
        const QRect area = anchor.screen()->availableGeometry();
        // The table's numbers hold for this screen size alone, so any other stops the test here.
        QCOMPARE(area, QRect(0, 0, 800, 800));

        const FloatingPlacement::Place place = FloatingPlacement::place(&anchor, panel, side, mayTurn, align);
        QCOMPARE(place.side, placedSide);
        QCOMPARE(place.topLeft, topLeft);
        QCOMPARE(place.heightLimit, heightLimit);
        // A panel taller than its limit counts as cut to it, as 600 becomes 390.
        const QRect shown(place.topLeft, QSize(panel.width(), std::min(panel.height(), place.heightLimit)));
        QVERIFY2(
            area.contains(shown),
            qPrintable(
                QStringLiteral("%1,%2 %3×%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    }
};

QTEST_MAIN(TestFloatingPlacement)
#include "TestFloatingPlacement.moc"
