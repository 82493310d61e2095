// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace vantrel::test {

/**
 * Whether `font` draws narrow and wide letters in the same width, as a monospaced font does. Measured rather than
 * asked of QFontInfo::fixedPitch(), which repeats what fontconfig says of the family: it does not call every
 * monospaced family fixed-pitch (Noto Sans Mono, which `monospace` may resolve to, is one it does not).
 */
inline bool drawsLettersInOneWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    return qFuzzyCompare(metrics.horizontalAdvance(QStringLiteral("iiii")),
                         metrics.horizontalAdvance(QStringLiteral("MMMM")));
}

} // namespace vantrel::test
