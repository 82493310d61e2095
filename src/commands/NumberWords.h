// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/LineWords.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * Numbers written in words, as a line holds them: "two", "twenty-one", "two hundred and fifty", "half",
 * ordinals ("second", "21st"). The line-edit checks read them so that "two" and "2" are one value. Pure.
 */
class NumberWords {
public:
    struct Number {
        double value = 0;
        qsizetype length = 0; ///< in words
        bool ordinal = false;
        /// "250", "0.5"; an ordinal ends in "th" ("2th"), so that it never equals a count.
        QString canonical() const;
    };

    /// The number the words from `words[at]` spell, or nothing; words parted by punctuation in `text` are
    /// two numbers.
    static std::optional<Number> at(const QString& text, const QList<LineWords::Word>& words, qsizetype at);
    /// The values of every number `text` writes in words, in digits ("two hundred" gives "200").
    static QSet<QString> valuesIn(const QString& text);
};

} // namespace vantrel
