// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SideTabWidget.h"

#include <QKeyEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace vantrel {

namespace {

/// A west tab bar that writes its labels across instead of turning them on end.
class SideTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        // A west tab's hint is a turned north one: turned back, it is as wide as its label.
        return QTabBar::tabSizeHint(index).transposed();
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        for (int index = 0; index < count(); ++index) {
            QStyleOptionTab tab;
            initStyleOption(&tab, index);
            painter.drawControl(QStyle::CE_TabBarTabShape, tab);
            tab.shape = QTabBar::RoundedNorth; // the label is laid out as on a tab of a top row
            painter.drawControl(QStyle::CE_TabBarTabLabel, tab);
            if (hasFocus() && index == currentIndex()) {
                // Drawn here, not left to the style: some styles draw no focus on a tab at all.
                painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(tab.rect).adjusted(3, 3, -3, -3), 4, 4);
            }
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The column reads top to bottom: Up and Down move through it, as Left and Right already do.
        const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
        if (step == 0 || event->modifiers() != Qt::NoModifier) {
            QTabBar::keyPressEvent(event);
            return;
        }
        for (int index = currentIndex() + step; index >= 0 && index < count(); index += step) {
            if (isTabEnabled(index) && isTabVisible(index)) {
                setCurrentIndex(index);
                break;
            }
        }
        event->accept();
    }
};

} // namespace

SideTabWidget::SideTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new SideTabBar(this));
    setTabPosition(QTabWidget::West);
    tabBar()->setExpanding(false);
    // A column taller than the window (a large font, a small screen) scrolls rather than leaving its last tabs
    // below the window's edge; the shown tab is always scrolled into view.
    tabBar()->setUsesScrollButtons(true);
    tabBar()->setElideMode(Qt::ElideNone); // the labels are measured as written across, not as the bar turns them
}

} // namespace vantrel
