// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/CapsuleLabel.h"

#include "platform/ui/StyleSheetColour.h"

namespace vantrel {

// Turns a plain label into a capsule by scaling its font and generating a style sheet from the
// look.
CapsuleLabel::CapsuleLabel(const QString& text, const Look& look, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * look.fontScale);
    if (look.semibold)
        font.setWeight(QFont::DemiBold);
    setFont(font);
    // Half the height of one line with its padding, so the ends are round: a 16 px line with
    // padding 1 gives 9. Measured after setFont() to follow the scaled font.
    const int radius = (fontMetrics().height() + 2 * look.verticalPadding) / 2;
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
                      .arg(styleSheetColour(look.text), styleSheetColour(look.fill))
                      .arg(radius)
                      .arg(look.verticalPadding)
                      .arg(look.horizontalPadding));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace vantrel
