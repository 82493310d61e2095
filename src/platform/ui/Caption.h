// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vantrel {

/// An explanatory caption under a control: the caption font (a tenth smaller than the body), wrapped, in
/// the dimmed text colour, shown as plain text.
QLabel* captionLabel(const QString& text, QWidget* parent);

/// Gives `label` the caption look.
void styleAsCaption(QLabel* label);

} // namespace vantrel
