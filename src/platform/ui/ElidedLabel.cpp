// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedLabel.h"

#include "platform/ui/PlainLabel.h"

#include <QEvent>

namespace vantrel {

namespace {

constexpr QChar ellipsis(0x2026);

} // namespace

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
    return {fontMetrics().horizontalAdvance(ellipsis) + 2 * margin() + margins.left() + margins.right(),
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
    const int room = contentsRect().width() - 2 * margin();
    // Measured as sizeHint() measures, so a label given its hint shows the whole text; cut at whole graphemes
    // only: the font metrics never split a character from its accents or joiners.
    const QString shown = fontMetrics().horizontalAdvance(m_fullText) <= room
                              ? m_fullText
                              : fontMetrics().elidedText(m_fullText, m_mode, room);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : plainToolTip(m_fullText));
}

} // namespace vantrel
