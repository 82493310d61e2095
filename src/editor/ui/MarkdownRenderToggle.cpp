// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/MarkdownRenderToggle.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// Paints a capsule button whose colours and outline follow its checked, enabled and focus states.
// setRendered and setBlockedByMedicationCheck change the state first, then refresh the help text
// and request a repaint, as both read it back from the button. sizeHint and paintEvent share
// glyphFont, so the label is measured in the font it is drawn with.
const QColor accent = QColor::fromRgbF(0.2f, 0.34f, 0.31f);
const QColor activeFill = QColor::fromRgbF(0.88f, 0.98f, 0.94f);
const QColor inactiveFill = QColor::fromRgbF(1, 1, 1, 0.55f);
const QColor secondary = QColor::fromRgbF(0, 0, 0, 0.5f);

/// The glyph standing for text formatting.
const QString glyph = QStringLiteral("Aa");

QFont glyphFont(const QFont& base) {
    QFont font = base;
    // Fixed at 12 points whatever the widget's font size; the family is kept.
    font.setPointSizeF(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

MarkdownRenderToggle::MarkdownRenderToggle(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Must be set, since setChecked() does nothing on a button that is not checkable and
    // isRendered() would stay false.
    setCheckable(true);
    updateToolTip();
}

void MarkdownRenderToggle::setRendered(bool rendered) {
    // setChecked() does not emit clicked(), so showing a mode does not count as a request for
    // another one.
    setChecked(rendered);
    updateToolTip();
    update();
}

void MarkdownRenderToggle::setBlockedByMedicationCheck(bool blocked) {
    setEnabled(!blocked);
    updateToolTip();
    update();
}

void MarkdownRenderToggle::updateToolTip() {
    // Tested before the mode, so a blocked button gives the reason whether or not it is checked.
    if (!isEnabled())
        setToolTip(QStringLiteral("Resolve the medication check to view this note rendered"));
    else if (isRendered())
        setToolTip(QStringLiteral("Rendered markdown — click to edit the raw text (or double-click the note)"));
    else
        setToolTip(QStringLiteral("Show this note as rendered markdown"));
}

// A click asks for the other mode; the host shows it with setRendered(), so checked always says what is shown.
void MarkdownRenderToggle::nextCheckState() {}

QSize MarkdownRenderToggle::sizeHint() const {
    const QFontMetrics metrics(glyphFont(font()));
    // Leaves 10 px on either side of the glyph and 4 px above and below.
    return {metrics.horizontalAdvance(glyph) + 20, metrics.height() + 8};
}

void MarkdownRenderToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // A one-pixel pen straddles its path, so the half-pixel inset keeps that outline inside the
    // widget and on whole pixels.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends semicircles: a widget 24 px high has a capsule of 23 and a
    // radius of 11.5.
    const qreal radius = capsule.height() / 2;
    QColor border = accent;
    const bool rendered = isRendered();
    // Focus outranks the mode: opaque with focus, otherwise 0.35 when rendered and 0.12 when raw.
    border.setAlphaF(hasFocus() ? 1.0f : rendered ? 0.35f : 0.12f);
    painter.setPen(QPen(border, hasFocus() ? 2 : 1)); // the keyboard's focus shows as a firm outline
    painter.setBrush(rendered ? activeFill : inactiveFill);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setFont(glyphFont(font()));
    painter.setPen(rendered ? accent : secondary);
    painter.drawText(rect(), Qt::AlignCenter, glyph);
}

} // namespace vantrel
