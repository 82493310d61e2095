// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedButton.h"

#include "platform/ui/ElidedText.h"

#include <QEvent>

namespace vantrel {

namespace {

// Shows a button caption cut to the button's width while m_fullText keeps the whole. A new text, a
// resize and a font or style change all lead to elide(), which cuts the text to the room
// chromeWidth() leaves and doubles each "&" so that Qt draws it instead of taking it as a shortcut
// mark.
QString withoutShortcutMarks(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

ElidedButton::ElidedButton(QWidget* parent) : QPushButton(parent) {
    // A push button's own policy never shrinks it below its whole caption.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidedButton::setFullText(const QString& text) {
    m_fullText = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

int ElidedButton::chromeWidth() const {
    // Both widths belong to the caption now set, so their difference leaves the text out: a hint
    // of 90 with a 60 px caption gives 30. Doubled marks count as the single "&" that is drawn.
    return QPushButton::sizeHint().width() -
           fontMetrics().horizontalAdvance(text().replace(QStringLiteral("&&"), QStringLiteral("&")));
}

QSize ElidedButton::sizeHint() const {
    return {chromeWidth() + fontMetrics().horizontalAdvance(m_fullText), QPushButton::sizeHint().height()};
}

QSize ElidedButton::minimumSizeHint() const {
    return {chromeWidth() + ellipsisWidth(fontMetrics()), QPushButton::minimumSizeHint().height()};
}

void ElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void ElidedButton::elide() {
    const QString shown = elidedText(fontMetrics(), m_fullText, width() - chromeWidth(), Qt::ElideRight);
    if (const QString caption = withoutShortcutMarks(shown); caption != text())
        setText(caption);
}

} // namespace vantrel
