// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The words of a line as the line-edit checks read them: runs of letters and digits, an apostrophe inside a
 * word kept ("doesn't"), in lower case with where each stands. Pure.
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
};

} // namespace vantrel
