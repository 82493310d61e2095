// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/CapsuleLabel.h"

namespace vantrel {

namespace {

QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

CapsuleLabel::CapsuleLabel(const QString& text, const Look& look, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * look.fontScale);
    if (look.semibold)
        font.setWeight(QFont::DemiBold);
    setFont(font);
    const int radius = (fontMetrics().height() + 2 * look.verticalPadding) / 2;
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
                      .arg(rgba(look.text), rgba(look.fill))
                      .arg(radius)
                      .arg(look.verticalPadding)
                      .arg(look.horizontalPadding));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace vantrel
