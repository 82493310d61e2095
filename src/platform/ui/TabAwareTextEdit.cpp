// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TabAwareTextEdit.h"

#include "platform/ui/KeyboardContextMenu.h"

#include <QKeyEvent>

namespace vantrel {

TabAwareTextEdit::TabAwareTextEdit(TabKey tab, QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(tab == TabKey::movesFocus);
}

void TabAwareTextEdit::keyPressEvent(QKeyEvent* event) {
    if (openContextMenuOnShiftF10(this, event))
        return;
    // Plain Tab reaches here only when it types (the widget moves the focus itself otherwise); with Ctrl it
    // always leaves, which the text edit's own focus change refuses while the text is editable.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        const bool forward = event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    if (tab && tabChangesFocus()) {
        event->ignore(); // no field to move to: a short field still holds no tab
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace vantrel
