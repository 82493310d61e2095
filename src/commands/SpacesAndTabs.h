// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel::SpacesAndTabs {

/// Whether `c` is a tab or a Unicode space separator (not a line end).
inline bool contains(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

/// `text` without the characters `trimmedAway` accepts at either end.
template <class Predicate>
QString trimmedBy(const QString& text, Predicate trimmedAway) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trimmedAway(text.at(start)))
        ++start;
    while (end > start && trimmedAway(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

/// `text` without tabs and space separators at either end; line ends stay.
inline QString trimmed(const QString& text) { return trimmedBy(text, &contains); }

} // namespace vantrel::SpacesAndTabs
