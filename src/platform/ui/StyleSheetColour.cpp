// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/StyleSheetColour.h"

namespace vantrel {

QString styleSheetColour(const QColor& colour) {
    // Opaque red gives "rgba(255, 0, 0, 255)", and the same red at half alpha "rgba(255, 0, 0,
    // 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

} // namespace vantrel
