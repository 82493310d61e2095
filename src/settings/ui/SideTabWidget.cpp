// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SideTabWidget.h"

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
        }
    }
};

} // namespace

SideTabWidget::SideTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new SideTabBar(this));
    setTabPosition(QTabWidget::West);
    tabBar()->setExpanding(false);
    tabBar()->setUsesScrollButtons(false);
    tabBar()->setElideMode(Qt::ElideNone); // the labels are measured as written across, not as the bar turns them
}

} // namespace vantrel
