// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Popover.h"
#include "support/DeliveredEvents.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

namespace {

void addParagraphs(QWidget* content, int count) {
    for (int i = 0; i < count; ++i) {
        auto* paragraph = new QLabel(QStringLiteral("Paragraph %1 of the popover, long enough to wrap onto a second "
                                                    "line at the popover's width.")
                                         .arg(i + 1),
                                     content);
        paragraph->setWordWrap(true);
        content->layout()->addWidget(paragraph);
    }
}

} // namespace

/**
 * The popover under an anchor low on the screen: content that fits takes its own height, whole; content taller
 * than the room below the anchor ends at the bottom of the screen's available area and scrolls, whether it was
 * that tall when opened or grew while open.
 */
class TestPopover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theHeightFitsTheRoomBelowTheAnchor_data() {
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("addedWhileOpen");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("fits") << 2 << 0 << false;
        QTest::newRow("taller than the room") << 30 << 0 << true;
        QTest::newRow("grows past the room while open") << 2 << 28 << true;
    }
    void theHeightFitsTheRoomBelowTheAnchor() {
        QFETCH(int, paragraphs);
        QFETCH(int, addedWhileOpen);
        QFETCH(bool, scrolls);
        QWidget window;
        const QRect area = window.screen()->availableGeometry();
        window.setGeometry(area.left() + 40, area.bottom() - 320, 400, 120);
        auto* anchor = new QPushButton(QStringLiteral("Open"), &window);
        anchor->move(150, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        Popover popover(300);
        new QVBoxLayout(popover.content());
        addParagraphs(popover.content(), paragraphs);
        popover.showBelow(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        addParagraphs(popover.content(), addedWhileOpen);
        QVERIFY(test::processEventsUntilQuiet()); // new paragraphs show at the next turn, then the layouts settle

        const QRect shown = popover.geometry();
        QVERIFY2(shown.bottom() <= area.bottom(),
                 qPrintable(QStringLiteral("ends at %1 of %2").arg(shown.bottom()).arg(area.bottom())));
        const QList<QLabel*> labels = popover.content()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), paragraphs + addedWhileOpen);
        auto* view = popover.findChild<QScrollArea*>();
        QVERIFY(view);
        QCOMPARE(view->verticalScrollBar()->maximum() > 0, scrolls);
        // Only a view that scrolls is a Tab stop: the keyboard scrolls what no control of the content reaches.
        QCOMPARE(view->focusPolicy() == Qt::StrongFocus, scrolls);
        if (scrolls) {
            QCOMPARE(shown.bottom(), area.bottom()); // it takes the whole room before it scrolls
            // Reached by Tab, it shows that it has the focus.
            view->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(view->hasFocus());
            const QImage shot = view->grab().toImage();
            const QColor edge = shot.pixelColor(0, shot.height() / 2);
            QVERIFY2(edge.green() > edge.red() + 40, qPrintable(edge.name()));
            for (int page = 0; page < paragraphs + addedWhileOpen; ++page)
                QTest::keyClick(view, Qt::Key_PageDown);
        }
        // Every paragraph can be read: whole, and (once scrolled to, for the last) within the view.
        for (QLabel* label : labels)
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        const QRect last(labels.last()->mapTo(view->viewport(), QPoint(0, 0)), labels.last()->size());
        QVERIFY2(view->viewport()->rect().contains(last),
                 qPrintable(QStringLiteral("the last paragraph at %1..%2 of %3")
                                .arg(last.top())
                                .arg(last.bottom())
                                .arg(view->viewport()->height())));
    }
};

QTEST_MAIN(TestPopover)
#include "TestPopover.moc"
