// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace vantrel::TextBoundaries {

/// The sentences of `text` by ICU's sentence rules, as [start, end) UTF-16 offsets covering the whole text
/// (each with the spaces that follow it). Empty for an empty text.
QList<std::pair<qsizetype, qsizetype>> sentences(QStringView text);

/// The user-perceived characters (extended grapheme clusters) of `text` by ICU's rules, as [start, end)
/// UTF-16 offsets covering the whole text. Empty for an empty text.
QList<std::pair<qsizetype, qsizetype>> graphemes(QStringView text);

} // namespace vantrel::TextBoundaries
