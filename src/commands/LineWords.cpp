// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/LineWords.h"

#include "platform/UnicodeRegex.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// The straight and the typographic apostrophe both count, and a word keeps the one it was written
// with, so a comparison of words has to allow for either.
bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }

} // namespace

QList<LineWords::Word> LineWords::of(const QString& text) {
    QList<Word> words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isLetterOrNumber()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // An apostrophe stays only when a letter follows it: "doesn't" is one word, "knees'" ends
        // at the "s", and "5'10" gives "5" and "10".
        while (i < text.size() && (text.at(i).isLetterOrNumber() ||
                                   (isApostrophe(text.at(i)) && i + 1 < text.size() && text.at(i + 1).isLetter())))
            ++i;
        // The offsets count in `text`, `end` being one past the last character; do not derive them
        // from the lower-cased word, whose length can differ.
        words.append({text.sliced(start, i - start).toLower(), start, i});
    }
    return words;
}

namespace {

// Looks at [from, to) and stops at the end of the text. With `comma` false, "knee, chest" is not
// parted.
bool marksBetween(const QString& text, qsizetype from, qsizetype to, bool comma) {
    for (qsizetype i = from; i < to && i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case u',':
            if (comma)
                return true;
            break;
        case u';':
        case u':':
        case u'.':
        case u'!':
        case u'?':
        case u'(':
        case u')':
        case u'[':
        case u']':
        case u'\n':
        case u'\r':
        case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

bool LineWords::partedBetween(const QString& text, qsizetype from, qsizetype to) {
    return marksBetween(text, from, to, true);
}

bool LineWords::clauseEndsBetween(const QString& text, qsizetype from, qsizetype to) {
    return marksBetween(text, from, to, false);
}

QString LineWords::digitNumberPattern() { return QStringLiteral("\\d+(?:[.,]\\d+)?"); }

const UnicodeRegex& LineWords::digitNumber() {
    static const UnicodeRegex regex = *UnicodeRegex::compile(digitNumberPattern());
    return regex;
}

int LineWords::editDistance(const QString& a, const QString& b, int limit) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Each insertion or deletion changes the length by one, so a larger gap cannot be closed
    // within the limit.
    if (std::abs(n - m) > limit)
        return limit + 1;
    // Three rows of the table, each cell only within `limit` of the diagonal.
    const int far = limit + 1;
    // `before` is row i-2, needed for swaps, and `above` is row i-1. Cells outside the band hold
    // `far`, so the minimum never gains from them.
    std::vector<int> before(m + 1, far), above(m + 1, far), row(m + 1, far);
    for (qsizetype j = 0; j <= std::min<qsizetype>(m, limit); ++j)
        above[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        std::fill(row.begin(), row.end(), far);
        if (i <= limit)
            row[0] = int(i);
        const qsizetype from = std::max<qsizetype>(1, i - limit);
        const qsizetype to = std::min<qsizetype>(m, i + limit);
        int best = row[0];
        for (qsizetype j = from; j <= to; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int value = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
            // Two neighbours swapped cost one step from row i-2: "ab" to "ba" is 1, where
            // substitutions would make 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                value = std::min(value, before[j - 2] + 1);
            row[j] = std::min(value, far);
            best = std::min(best, row[j]);
        }
        // No cell of this row is within the limit, and later rows cannot come back under it.
        if (best > limit)
            return far;
        // The row just filled becomes `above`, and the oldest is reused as `row`, which is why
        // each turn clears it first.
        std::swap(before, above);
        std::swap(above, row);
    }
    return std::min(above[m], far);
}

} // namespace vantrel
