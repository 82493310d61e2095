// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace vantrel {

class UnicodeRegex;

/**
 * The words of a line as the line-edit checks read them: runs of letters and digits, an apostrophe inside a
 * word kept ("doesn't"), in lower case with where each stands; and the few helpers every check shares (the
 * pattern of a number in digits, where a clause ends, the edit distance between two words). Pure.
 */
class LineWords {
public:
    struct Word {
        QString lower;
        qsizetype start = 0;
        qsizetype end = 0;
    };

    static QList<Word> of(const QString& text);
    /// Whether `text` between `from` and `to` holds a mark that parts phrases (, ; : . ! ? brackets, a line end).
    static bool partedBetween(const QString& text, qsizetype from, qsizetype to);
    /// Whether `text` between `from` and `to` ends a clause: as partedBetween(), but a comma ends none.
    static bool clauseEndsBetween(const QString& text, qsizetype from, qsizetype to);

    /// A number written in digits, "12", "2.5" or "1,000", compiled once.
    static const UnicodeRegex& digitNumber();
    /// The pattern of digitNumber().
    static QString digitNumberPattern();

    /// The edit distance of `a` and `b` (an insertion, deletion, substitution or swap of neighbours counts
    /// one), or `limit` + 1 when it is more than `limit`; linear in the words' length for a small limit.
    static int editDistance(const QString& a, const QString& b, int limit);
};

} // namespace vantrel
