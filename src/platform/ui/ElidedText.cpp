// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedText.h"

#include <QFontMetrics>

namespace vantrel {

QString elidedText(const QFontMetrics& metrics, const QString& text, int width, Qt::TextElideMode mode) {
    // Measured as a size hint measures, so a widget given its hint shows the whole text.
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

int ellipsisWidth(const QFontMetrics& metrics) { return metrics.horizontalAdvance(QChar(0x2026)); }

} // namespace vantrel
