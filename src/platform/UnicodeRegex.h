// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

/**
 * A compiled regular expression with ICU's syntax and matching rules: `\b` and `\w` over Unicode letters,
 * marks, digits and connector punctuation, `\s` over Unicode white space, case-insensitive matching by case
 * folding. Positions are UTF-16 offsets into the QString searched.
 *
 * Immutable after compile(); copies share the pattern and may be used from any thread.
 */
class UnicodeRegex {
public:
    /// One match: [start, end) and each capture group's span, or nothing for a group that took no part.
    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        QList<std::optional<std::pair<qsizetype, qsizetype>>> groups; ///< group 1 first

        /// The text of group `number` (1-based) in `text`, or a null string when it took no part.
        QString group(const QString& text, int number) const;
    };

    enum class Case { sensitive, insensitive };

    /// Nothing when `pattern` does not compile.
    static std::optional<UnicodeRegex> compile(const QString& pattern, Case matching = Case::sensitive);
    /// `literal` with every character that has a meaning in a pattern escaped, so that it matches itself.
    static QString escaped(const QString& literal);

    /// Every match from the start, left to right, not overlapping.
    QList<Match> matches(const QString& text) const;
    std::optional<Match> firstMatch(const QString& text) const;
    /// `text` with every match replaced by `replacement` as written (no group references); `count` gets the
    /// number of matches.
    QString replaceLiterally(const QString& text, const QString& replacement, int& count) const;

private:
    struct Compiled; ///< the ICU pattern

    explicit UnicodeRegex(std::shared_ptr<const Compiled> pattern);

    std::shared_ptr<const Compiled> m_pattern;
};

} // namespace vantrel
