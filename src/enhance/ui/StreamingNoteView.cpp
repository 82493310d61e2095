// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/StreamingNoteView.h"

#include "enhance/StreamingTextUpdate.h"
#include "session/SessionStore.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

const QColor noteTextColour = QColor::fromRgbF(0.14f, 0.22f, 0.22f);
constexpr double backgroundOpacity = 0.97;

/// Light whatever the desktop's colour scheme: dark text, no background of its own.
QPalette lightPalette(QPalette palette) {
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, noteTextColour);
        palette.setColor(group, QPalette::WindowText, noteTextColour);
    }
    return palette;
}

// Latin letters, digits and punctuation, without combining marks or direction controls: text that the shaper
// would only kern.
bool drawsWithoutShaping(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u <= 0x024F || (u >= 0x2010 && u <= 0x2027) || (u >= 0x2030 && u <= 0x205E);
    });
}

// Such text is drawn without the shaper, so without kerning: the preview gives way to the rendered note within
// seconds, and shaping was about a tenth of the GUI thread's work over a streamed reply. Any other text keeps
// it, as scripts such as Arabic are unreadable without.
QTextCharFormat noteFormat(QFont font, QStringView text) {
    if (drawsWithoutShaping(text))
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(noteTextColour);
    return format;
}

} // namespace

StreamingNoteView::StreamingNoteView(SessionStore& session, const QFont& font, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8); // the text's inset; this widget paints the background around it
    column->setSpacing(0);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false); // nothing to undo in a read-only view: the stack would only grow
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setPalette(lightPalette(m_text->palette()));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->document()->setDocumentMargin(0);
    m_text->setFont(font);
    column->addWidget(m_text);

    connect(&session, &SessionStore::fieldChanged, this, [this, &session](SessionStore::Field field) {
        if (field == SessionStore::Field::enhanceStreamingText)
            present(session.enhanceStreamingText());
    });
    present(session.enhanceStreamingText());
}

void StreamingNoteView::setNoteFont(const QFont& font) {
    if (font == m_text->font())
        return;
    m_text->setFont(font);
    showFromStart(m_shown);
    scrollToEnd();
}

void StreamingNoteView::present(const std::optional<QString>& text) {
    if (parentWidget() || !text) // never pops up as a window of its own before it is placed
        setVisible(text.has_value());
    const QString next = text.value_or(QString());
    const StreamingTextUpdate update = StreamingTextUpdate::between(m_shown, next);
    switch (update.kind) {
    case StreamingTextUpdate::Kind::unchanged:
        return;
    case StreamingTextUpdate::Kind::append: {
        // Inside one edit the cursor does not lay out the last line to learn where it stands after each move.
        QTextCursor end(m_text->document());
        end.beginEditBlock();
        end.movePosition(QTextCursor::End);
        end.insertText(update.text, noteFormat(m_text->font(), update.text));
        end.endEditBlock();
        break;
    }
    case StreamingTextUpdate::Kind::replace:
        showFromStart(update.text);
        break;
    }
    m_shown = next;
    scrollToEnd();
}

void StreamingNoteView::showFromStart(const QString& text) {
    m_text->clear();
    QTextCursor(m_text->document()).insertText(text, noteFormat(m_text->font(), text));
}

void StreamingNoteView::scrollToEnd() {
    QScrollBar* bar = m_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void StreamingNoteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor background(Qt::white);
    background.setAlphaF(backgroundOpacity);
    painter.fillRect(rect(), background);
}

} // namespace vantrel
