// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Lengths as the user sees them: extended grapheme clusters, not UTF-16 code units.
namespace vantrel::graphemes {

qint64 count(const QString& text);

/// The first `limit` grapheme clusters of `text` (all of it when shorter; nothing for a limit below 1).
QString prefix(const QString& text, qint64 limit);

} // namespace vantrel::graphemes
