// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FlowLayout.h"

#include <QList>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <algorithm>

using namespace vantrel;

namespace {

/// One item of a row: its width (20 pixels high); a growing one takes that as its least.
struct Item {
    int width;
    bool grows = false;
    bool hidden = false;
};

} // namespace

// Lets a table column carry a whole row of items.
Q_DECLARE_METATYPE(QList<Item>)

/// Where a wrapping row puts its items, 10 pixels apart, at each width.
class TestFlowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placesItemsInLinesThatFitTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<Item>>("items");
        // Index of the first item kept at the right; -1 stands for none.
        QTest::addColumn<int>("trailingFrom");
        QTest::addColumn<QList<QRect>>("expected"); ///< per shown item
        QTest::addColumn<int>("height");

        const QList<Item> header{{60}, {50}, {40}};
        // The trailing pair takes 50 + 10 + 40 = 100, so it starts at 300 - 100 = 200.
        QTest::newRow("room for all: the trailing ones at the right")
            << 300 << header << 1 << QList<QRect>{{0, 0, 60, 20}, {200, 0, 50, 20}, {260, 0, 40, 20}} << 20;
        // All three need 170. The pair moves as one to y 20 + 10 = 30 and still ends at the right
        // edge, starting at 150 - 100 = 50.
        QTest::newRow("the trailing ones move down together")
            << 150 << header << 1 << QList<QRect>{{0, 0, 60, 20}, {50, 30, 50, 20}, {110, 30, 40, 20}} << 50;
        // Even the pair's 100 exceeds 80, so each gets its own line, right-aligned: 80 - 50 = 30,
        // then 80 - 40 = 40.
        QTest::newRow("the trailing ones wrap among themselves")
            << 80 << header << 1 << QList<QRect>{{0, 0, 60, 20}, {30, 30, 50, 20}, {40, 60, 40, 20}} << 80;
        // 60 + 10 + 70 = 140 fits; counting the hidden 50 and its gap would make 200 and force a
        // second line.
        QTest::newRow("a hidden item takes no room") << 150 << QList<Item>{{60}, {50, false, true}, {70}} << 1
                                                     << QList<QRect>{{0, 0, 60, 20}, {80, 0, 70, 20}} << 20;
        QTest::newRow("without trailing items, lines fill from the left")
            << 120 << QList<Item>{{50}, {50}, {50}} << -1
            << QList<QRect>{{0, 0, 50, 20}, {60, 0, 50, 20}, {0, 30, 50, 20}} << 50;
        // The least widths and gaps take 160; the spare 40 gives each growing item 20 more, and
        // the fixed one keeps its 40.
        QTest::newRow("growing items share the spare width")
            << 200 << QList<Item>{{50, true}, {50, true}, {40}} << -1
            << QList<QRect>{{0, 0, 70, 20}, {80, 0, 70, 20}, {160, 0, 40, 20}} << 20;
    }
    void placesItemsInLinesThatFitTheWidth() {
        QFETCH(int, width);
        QFETCH(QList<Item>, items);
        QFETCH(int, trailingFrom);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, height);

        QWidget host;
        auto* layout = new FlowLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        QList<QWidget*> shown;
        for (const Item& item : items) {
            auto* widget = new QWidget(&host);
            // The minimum is the item's least width and the Expanding policy lets it widen; the
            // height stays capped at 20, as the expected rectangles assume.
            if (item.grows) {
                widget->setMinimumSize(item.width, 20);
                widget->setMaximumHeight(20);
                widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            } else {
                widget->setFixedSize(item.width, 20);
            }
            layout->addWidget(widget);
            // A child hidden explicitly stays hidden when the host is shown. It is left out of the
            // list so that the placed rectangles line up with the expected ones.
            if (item.hidden)
                widget->setVisible(false);
            else
                shown.append(widget);
        }
        layout->setTrailingFrom(trailingFrom);
        host.show();

        QCOMPARE(layout->heightForWidth(width), height);
        // Set directly, after the host is shown, so that the row's width applies instead of
        // whatever size the host window got.
        layout->setGeometry(QRect(0, 0, width, height));
        QList<QRect> placed;
        for (const QWidget* widget : shown)
            placed.append(widget->geometry());
        QCOMPARE(placed, expected);
        // Never narrower than its widest item, which would have to be squeezed.
        int widest = 0;
        for (const Item& item : items)
            widest = item.hidden ? widest : std::max(widest, item.width);
        QCOMPARE(layout->minimumSize().width(), widest);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "TestFlowLayout.moc"
