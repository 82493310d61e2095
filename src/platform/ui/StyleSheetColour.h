// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>

namespace vantrel {

/// `colour` as a style sheet value, "rgba(r, g, b, a)" with every part from 0 to 255, its alpha kept.
QString styleSheetColour(const QColor& colour);

} // namespace vantrel
