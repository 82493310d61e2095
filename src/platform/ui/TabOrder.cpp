// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TabOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace vantrel::TabOrder {

namespace {

bool isStop(const QWidget* widget) {
    // The test Qt's own Tab navigation makes; the unchecked buttons of an exclusive group lack Tab focus.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isVisible() &&
           widget->isEnabled();
}

/// The layout's items in the order they show: a box by its direction, a grid by rows, a form by its rows.
QList<QLayoutItem*> itemsAsShown(QLayout* layout) {
    QList<QLayoutItem*> items;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            for (QFormLayout::ItemRole role :
                 {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                if (QLayoutItem* item = form->itemAt(row, role); item && !items.contains(item))
                    items.append(item); // a spanning row answers for every role
        return items;
    }
    for (int index = 0; index < layout->count(); ++index)
        items.append(layout->itemAt(index));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const auto cell = [grid](QLayoutItem* item) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
            return std::pair(row, column);
        };
        std::stable_sort(items.begin(), items.end(), [&](QLayoutItem* a, QLayoutItem* b) { return cell(a) < cell(b); });
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
            std::reverse(items.begin(), items.end());
    }
    return items;
}

/// Whether two boxes sit on one line: each one's middle is within the other's height.
bool onOneLine(const QRect& a, const QRect& b) {
    return a.top() <= b.center().y() && b.center().y() <= a.bottom() && b.top() <= a.center().y() &&
           a.center().y() <= b.bottom();
}

/// Children of one widget that no layout places, as read: lines from the top, each from the left.
QList<QWidget*> asRead(QList<QWidget*> widgets) {
    std::sort(widgets.begin(), widgets.end(),
              [](const QWidget* a, const QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    QList<QList<QWidget*>> lines;
    for (QWidget* widget : widgets) {
        const auto line = std::find_if(lines.begin(), lines.end(), [widget](const QList<QWidget*>& candidate) {
            return onOneLine(candidate.first()->geometry(), widget->geometry());
        });
        if (line == lines.end())
            lines.append({widget});
        else
            line->append(widget);
    }
    QList<QWidget*> read;
    for (QList<QWidget*>& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        read += line;
    }
    return read;
}

void collect(QWidget* widget, QList<QWidget*>& into);

void collectLayout(QLayout* layout, QSet<QWidget*>& placed, QList<QWidget*>& into) {
    for (QLayoutItem* item : itemsAsShown(layout)) {
        if (QWidget* child = item->widget()) {
            placed.insert(child);
            collect(child, into);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, placed, into);
        }
    }
}

void collect(QWidget* widget, QList<QWidget*>& into) {
    if (widget->isHidden())
        return; // nor anything under it
    if (isStop(widget))
        into.append(widget);
    QSet<QWidget*> placed;
    if (QLayout* layout = widget->layout())
        collectLayout(layout, placed, into);
    QList<QWidget*> unplaced;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !placed.contains(child))
            unplaced.append(child);
    }
    for (QWidget* child : asRead(unplaced))
        collect(child, into);
}

/// Scrolls `bar` the least that brings [start, end) into a view `extent` long: its start where it is longer.
void scrollToShow(QScrollBar* bar, int start, int end, int extent) {
    if (start < bar->value())
        bar->setValue(start);
    else if (end > bar->value() + extent)
        bar->setValue(std::min(start, end - extent));
}

/// Scrolls `area` so that all of `widget`, which is inside its content, is on show.
void showWhole(QScrollArea* area, const QWidget* widget) {
    const QRect rect(widget->mapTo(area->widget(), QPoint()), widget->size());
    scrollToShow(area->verticalScrollBar(), rect.top(), rect.bottom() + 1, area->viewport()->height());
    scrollToShow(area->horizontalScrollBar(), rect.left(), rect.right() + 1, area->viewport()->width());
}

/// Scrolls `list` to the row whose widget holds `widget`: a list's rows are its items, scrolled as such.
void showRow(QAbstractItemView* list, const QWidget* widget) {
    const QModelIndex row = list->indexAt(widget->mapTo(list->viewport(), widget->rect().center()));
    if (row.isValid())
        list->scrollTo(row);
}

/// Lays out now, from `widget` out to its window, what its coming or growing left to later turns of the event
/// loop: Qt lays out a control's holders one posted step at a time, so a control just shown, or one whose holder
/// is about to grow by a pixel, still stands where it was last laid out and would be scrolled to where it will
/// not stay.
void layOutPending(QWidget* widget) {
    for (QWidget* holder = widget; holder; holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
        if (QLayout* layout = holder->layout())
            layout->activate();
        // A scroll area sizes its content, and its scroll range, on a layout request of its own.
        if (auto* area = qobject_cast<QScrollArea*>(holder);
            area && area->widget() && area->widget()->isAncestorOf(widget)) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(area, &request);
        }
    }
}

} // namespace

QList<QWidget*> stops(QWidget* view) {
    QList<QWidget*> order;
    collect(view, order);
    order.removeOne(view);
    return order;
}

bool moveFocus(QWidget* view, bool next) {
    const QList<QWidget*> order = stops(view);
    if (order.isEmpty())
        return false;
    const QWidget* focused = QApplication::focusWidget();
    // The stop holding the focus: the focus widget, else the innermost stop it is part of (a group box's field).
    qsizetype at = order.indexOf(focused);
    for (qsizetype index = 0; at < 0 && focused && index < order.size(); ++index)
        if (order.at(index)->isAncestorOf(focused) &&
            std::none_of(order.begin() + index + 1, order.end(), [&](const QWidget* inner) {
                return order.at(index)->isAncestorOf(inner) && inner->isAncestorOf(focused);
            }))
            at = index;
    const qsizetype count = order.size();
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : -1) + count) % count;
    QWidget* reached = order.at(target);
    reached->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    bringIntoView(reached);
    return true;
}

void bringIntoView(QWidget* widget) {
    // Qt scrolls to a control only when Tab passes through its scroll area, and then only far enough to show a
    // field's text cursor, which can leave the field's edge cut off; this shows all of it, from outside too.
    layOutPending(widget);
    for (QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(holder);
            area && area->widget() && area->widget()->isAncestorOf(widget))
            showWhole(area, widget);
        else if (auto* list = qobject_cast<QAbstractItemView*>(holder); list && list->viewport()->isAncestorOf(widget))
            showRow(list, widget);
    }
}

} // namespace vantrel::TabOrder
