// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/MarkdownRenderedView.h"

#include "core/Settings.h"
#include "editor/MarkdownRenderer.h"
#include "editor/NoteFont.h"
#include "platform/ui/KeyboardContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>

namespace vantrel {

MarkdownRenderedView::MarkdownRenderedView(QWidget* parent)
    : QTextEdit(parent), m_font(noteFont(QStringLiteral("system"), 15)),
      m_textColor(QColor::fromRgbF(0.14f, 0.22f, 0.22f)) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrapMode(QTextOption::WordWrap);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    render();
}

// Rendering anew puts the reader back at the top with nothing selected: only a change of what is shown does.
void MarkdownRenderedView::setMarkdown(const QString& markdown) {
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    render();
}

void MarkdownRenderedView::setNoteFont(const QFont& font) {
    if (font == m_font)
        return;
    m_font = font;
    render();
}

void MarkdownRenderedView::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    render();
}

void MarkdownRenderedView::setInsets(const QSize& insets) {
    if (insets == m_insets)
        return;
    m_insets = insets;
    render();
}

void MarkdownRenderedView::followSettings(Settings& settings) {
    setNoteFont(noteFont(settings));
    connect(&settings, &Settings::changed, this, [this, &settings](const QString& key) {
        if (isNoteFontKey(key))
            setNoteFont(noteFont(settings));
    });
}

// The note is built in a document of its own and laid out only once it is shown, at the width it is shown at:
// a document without a page size is not laid out when the view takes it (it would be, unwrapped, at once), and a
// note that is sure to need the scroll bar gets it before its layout instead of a second layout when it appears.
void MarkdownRenderedView::render() {
    const qreal across = m_insets.width();
    const qreal down = m_insets.height();
    auto* rendered = new QTextDocument(this);
    rendered->setUndoRedoEnabled(false);
    rendered->setPageSize(QSizeF(0, 0));
    renderMarkdown(*rendered, m_markdown, m_font, m_textColor, QMarginsF(across, down, across, down));
    const bool overflows = surelyOverflows(*rendered);
    if (overflows)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QPointer<QTextDocument> shown = document(); // the first one goes with the text control that made it
    setDocument(rendered);
    // The caret's width belongs to the document's layout. A blinking caret would promise typing; the keys still
    // move and extend the selection.
    setCursorWidth(0);
    if (overflows) // the laid-out part already overflows, so the bar stays; it goes again once the note fits
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (shown && shown->parent() == this)
        delete shown;
}

// Every paragraph takes one line at least, and no line is lower than half of the body font's: a note with more
// paragraphs than such half lines fit in the viewport overflows it at any width.
bool MarkdownRenderedView::surelyOverflows(const QTextDocument& rendered) const {
    const qreal leastLine = QFontMetricsF(m_font).lineSpacing() / 2;
    return isVisible() && rendered.blockCount() * leastLine > viewport()->height();
}

void MarkdownRenderedView::setSmartEditCaptureHandler(SmartEditCaptureMenu::Handler handler) {
    m_captureMenu.setHandler(std::move(handler));
}

void MarkdownRenderedView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class would select a word; here a double click means "edit", so it stops at this view.
    m_sinceDoubleClick.start();
    m_doubleClickPosition = event->position().toPoint();
    event->accept();
    Q_EMIT editRequested();
}

void MarkdownRenderedView::mousePressEvent(QMouseEvent* event) {
    // The base class sees no double click, so it cannot tell a triple click: select the paragraph here.
    const bool tripleClick =
        event->button() == Qt::LeftButton && m_sinceDoubleClick.isValid() &&
        m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (event->position().toPoint() - m_doubleClickPosition).manhattanLength() < QApplication::startDragDistance();
    m_sinceDoubleClick.invalidate();
    if (!tripleClick) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    QTextCursor paragraph = cursorForPosition(event->position().toPoint());
    paragraph.movePosition(QTextCursor::StartOfBlock);
    paragraph.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(paragraph);
    event->accept();
}

void MarkdownRenderedView::keyPressEvent(QKeyEvent* event) {
    if (openContextMenuOnShiftF10(this, event))
        return;
    // A key with Ctrl or Alt is a shortcut (copy, select all); one that brings text, or would delete it, is typing.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    const bool typing = !shortcut && ((!typed.isEmpty() && typed.front().isPrint()) ||
                                      event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                                      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (!typing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!std::exchange(m_typingRefusedSaid, true))
        Q_EMIT typingRefused();
}

void MarkdownRenderedView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    if (!event->spontaneous())
        m_typingRefusedSaid = false;
}

void MarkdownRenderedView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    m_captureMenu.insertItems(menu, textCursor());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vantrel
