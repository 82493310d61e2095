// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vantrel {

/// A wrapping label that shows outside text (a service's titles, abstracts, answers) as plain text, never markup.
QLabel* plainLabel(const QString& text, double pointSize, QFont::Weight weight, QWidget* parent);

} // namespace vantrel
