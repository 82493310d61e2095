// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Caption.h"

#include <QLabel>

namespace vantrel {

// Gives labels the caption look; captionLabel() creates a label and passes it through
// styleAsCaption(), so new and existing labels come out alike.
void styleAsCaption(QLabel* label) {
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Relative to the label's present size, so style each label once.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleAsCaption(label);
    return label;
}

} // namespace vantrel
