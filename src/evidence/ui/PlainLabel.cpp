// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/PlainLabel.h"

#include <QLabel>

namespace vantrel {

// Fixes the format to plain text, because a QLabel left on its automatic format renders text that
// looks like HTML as rich text.
QLabel* plainLabel(const QString& text, double pointSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace vantrel
