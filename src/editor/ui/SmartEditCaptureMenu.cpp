// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/SmartEditCaptureMenu.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

namespace vantrel {

void SmartEditCaptureMenu::insertItems(QMenu* menu, const QTextCursor& selection) const {
    if (!m_handler)
        return;
    QAction* first = menu->actions().value(0);
    QAction* capture = nullptr;
    if (selection.hasSelection()) {
        // From the plain text, not selectedText(): that gives U+2029 and U+2028 where the note has line breaks.
        const QString text = selection.document()->toPlainText().mid(
            selection.selectionStart(), selection.selectionEnd() - selection.selectionStart());
        capture = new QAction(QStringLiteral("Save as SmartEdit…"), menu);
        QObject::connect(capture, &QAction::triggered, menu, [handler = m_handler, text] { handler(text); });
    } else {
        capture = new QAction(QStringLiteral("Save as SmartEdit… (select some text first)"), menu);
        capture->setEnabled(false);
    }
    menu->insertAction(first, capture);
    menu->insertSeparator(first);
}

} // namespace vantrel
