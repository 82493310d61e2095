// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/PlainLabel.h"

#include <QLabel>

namespace vantrel {

// The font is set only when the look asks for a change; otherwise the label goes on following its
// parent's font.
QLabel* plainLabel(const QString& text, QWidget* parent, const PlainLabelLook& look) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(look.wraps);
    if (look.pointSize || look.fontScale != 1.0 || look.weight) {
        QFont font = label->font();
        // A given point size overrides the scale: 14 with scale 1.5 stays 14, while an inherited
        // 10 becomes 15.
        font.setPointSizeF(look.pointSize.value_or(font.pointSizeF() * look.fontScale));
        if (look.weight)
            font.setWeight(*look.weight);
        label->setFont(font);
    }
    if (look.role)
        label->setForegroundRole(*look.role);
    return label;
}

QString plainToolTip(const QString& text) { return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()); }

} // namespace vantrel
