// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFontMetrics;

namespace vantrel {

/**
 * `text` as it fits in `width` pixels of `metrics`' font: whole where its horizontal advance fits, else cut where
 * `mode` says with "…" in place of the rest, at whole graphemes only.
 */
QString elidedText(const QFontMetrics& metrics, const QString& text, int width, Qt::TextElideMode mode);

/// The narrowest a cut text can be: the ellipsis alone.
int ellipsisWidth(const QFontMetrics& metrics);

} // namespace vantrel
