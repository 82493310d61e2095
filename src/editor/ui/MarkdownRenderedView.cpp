// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/MarkdownRenderedView.h"

#include "core/Settings.h"
#include "editor/MarkdownRenderer.h"
#include "editor/NoteFont.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>

namespace vantrel {

MarkdownRenderedView::MarkdownRenderedView(QWidget* parent)
    : QTextEdit(parent), m_font(noteFont(QStringLiteral("system"), 15)), m_textColor(QColor::fromRgbF(0.14f, 0.22f, 0.22f)) {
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

// The note is built in a document of its own and then shown: the view lays it out once, after it knows whether it
// needs a scroll bar, instead of in full at once and again when the scroll bar takes its width.
void MarkdownRenderedView::render() {
    const qreal across = m_insets.width();
    const qreal down = m_insets.height();
    auto* rendered = new QTextDocument(this);
    rendered->setUndoRedoEnabled(false);
    renderMarkdown(*rendered, m_markdown, m_font, m_textColor, QMarginsF(across, down, across, down));
    const QPointer<QTextDocument> shown = document(); // the first one goes with the text control that made it
    setDocument(rendered);
    if (shown && shown->parent() == this)
        delete shown;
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
    const bool tripleClick = event->button() == Qt::LeftButton && m_sinceDoubleClick.isValid() &&
                             m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                             (event->position().toPoint() - m_doubleClickPosition).manhattanLength() <
                                 QApplication::startDragDistance();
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

void MarkdownRenderedView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    m_captureMenu.insertItems(menu, textCursor());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vantrel
