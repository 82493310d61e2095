// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedLabel.h"

#include "platform/ui/ElidedText.h"
#include "platform/ui/PlainLabel.h"

#include <QEvent>

namespace vantrel {

// Keeps the whole text in m_fullText and hands the base label only the part that fits. A new text,
// another elide mode, a resize and a font or style change each run elide(), which starts from the
// whole text again, so a label that grows shows more of it. The width hints come from the whole
// text and the ellipsis, not from what is shown.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + 2 * margin() + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {ellipsisWidth(fontMetrics()) + 2 * margin() + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    // Takes off the margin on both sides, as the size hints add it: a contents width of 100 with
    // margin 2 leaves 96 for the text.
    const QString shown = elidedText(fontMetrics(), m_fullText, contentsRect().width() - 2 * margin(), m_mode);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : plainToolTip(m_fullText));
}

} // namespace vantrel
