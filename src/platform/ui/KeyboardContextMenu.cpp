// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/KeyboardContextMenu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vantrel {

// Stands in for the toolkit's own key handling by sending the widget a keyboard context-menu
// event, which is handled before this returns.
bool openContextMenuOnShiftF10(QWidget* widget, QKeyEvent* event) {
    // The modifiers must match exactly, so Ctrl+Shift+F10 is left alone.
    if (event->key() != Qt::Key_F10 || event->modifiers() != Qt::ShiftModifier)
        return false;
    const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &menu);
    event->accept();
    return true;
}

} // namespace vantrel
