// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PhraseMatches.h"

#include <algorithm>

namespace vantrel {

// Searches the text once per phrase and collects the hits in one shared list, against which each
// new hit is tested before it is added.
QList<PhraseMatch> findPhraseMatches(const QString& text, const QStringList& phrases) {
    QList<PhraseMatch> matches;
    for (int index = 0; index < phrases.size(); ++index) {
        const QString& phrase = phrases[index];
        if (phrase.isEmpty())
            continue;
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype found = text.indexOf(phrase, from, Qt::CaseInsensitive);
            if (found < 0)
                break;
            const TextRange range{int(found), int(phrase.size())};
            const bool overlaps = std::any_of(matches.cbegin(), matches.cend(),
                                              [&](const PhraseMatch& match) { return match.range.intersects(range); });
            // Ranges that merely touch do not intersect, so neighbouring hits are both kept.
            if (!overlaps)
                matches.append({range, index});
            // Continues after the whole phrase: "aa" in "aaaa" is found at 0 and 2, not at 1.
            from = found + std::max<qsizetype>(phrase.size(), 1);
        }
    }
    return matches;
}

} // namespace vantrel
