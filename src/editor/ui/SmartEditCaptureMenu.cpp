// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/SmartEditCaptureMenu.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>

namespace vantrel {

void SmartEditCaptureMenu::insertItems(QMenu* menu, const QTextCursor& selection) const {
    if (!m_handler)
        return;
    QAction* first = menu->actions().value(0);
    QAction* capture = nullptr;
    if (selection.hasSelection()) {
        // A selection across paragraphs comes back with U+2029 between them; the note uses line breaks.
        const QString text = selection.selectedText().replace(QChar::ParagraphSeparator, u'\n');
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
