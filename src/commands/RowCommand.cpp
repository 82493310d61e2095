// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowCommand.h"

#include "commands/SpacesAndTabs.h"
#include "platform/UnicodeRegex.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace vantrel {

namespace {

// Finds the first line reference in a command, reads its numbers and keeps the remaining words as
// the instruction. parse() matches with a pattern built from the same number pattern that
// parseRows() splits with, so both agree on what a number looks like. parseRows() gives each token
// to numberValue() and reads the text between two tokens to tell a range from a list. One doubtful
// number makes the whole parse return nothing, not a partial set. The word tables and patterns are
// built on first use and then shared.
constexpr int mostRows = 60;

// A word's index is its value, so the order matters and "zero" has to stay in front.
const QStringList& unitWords() {
    static const QStringList words{"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                   "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                   "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    return words;
}

const std::map<QString, int>& tensWords() {
    static const std::map<QString, int> words{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                                              {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return words;
}

// Expects a trimmed, lower-case separator. The others that the reference pattern lets through
// ("and", "," and "&") are not listed and so mean separate lines.
bool isRangeSeparator(const QString& separator) {
    static const QStringList separators{"-", "\u2013", "\u2014", "to", "through", "thru"};
    return separators.contains(separator);
}

/// One number: digits, a tens word optionally followed by a unit word, or a unit word from "one".
const QString& numberTokenPattern() {
    static const QString pattern = [] {
        QStringList tens;
        for (const auto& [word, value] : tensWords())
            tens << word; // the map keeps them in alphabetical order
        // "zero" is left out, so "line zero" is no reference; the digit 0 does match and is
        // refused later in parseRows().
        QStringList units = unitWords().mid(1);
        // Longest first, so that "seventeen" wins over "seven".
        std::stable_sort(units.begin(), units.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        const QString unitAlternatives = units.join(u'|');
        // The tens words come before the unit words because the first alternative that matches
        // wins: the other way round, "sixty" would be read as "six" with "ty" left over.
        return QStringLiteral("(?:\\d+|(?:") + tens.join(u'|') + QStringLiteral(")(?:[\\s-](?:") + unitAlternatives +
               QStringLiteral("))?|") + unitAlternatives + QStringLiteral(")");
    }();
    return pattern;
}

const UnicodeRegex& numberTokenRegex() {
    static const UnicodeRegex regex = *UnicodeRegex::compile(numberTokenPattern(), UnicodeRegex::Case::insensitive);
    return regex;
}

/// A line reference: group 1 holds a list form's numbers, group 2 a single form's.
const UnicodeRegex& rowReferenceRegex() {
    static const UnicodeRegex regex = [] {
        const QString& number = numberTokenPattern();
        const QString pattern = QStringLiteral("\\b(?:(?:on|in|at|for|of)\\s+)?(?:(?:lines|rows)\\s+(") + number +
                                QStringLiteral("(?:\\s*(?:-|\u2013|\u2014|to|through|thru|and|,|&)\\s*") + number +
                                QStringLiteral(")*)|(?:line|row)\\s+(") + number +
                                QStringLiteral("(?:\\s*[-\u2013]\\s*") + number + QStringLiteral(")?))\\b");
        return *UnicodeRegex::compile(pattern, UnicodeRegex::Case::insensitive);
    }();
    return regex;
}

/// Trims white space and the separators a cut-out reference leaves behind.
QString trimmedInstruction(const QString& text) {
    // The full stop is not among these, so one that ends the instruction survives; parse() removes
    // leading ones itself.
    static const QString separators = QStringLiteral(",;:-\u2013\u2014");
    return SpacesAndTabs::trimmedBy(text, [](QChar c) { return c.isSpace() || separators.contains(c); });
}

} // namespace

QString RowCommand::lineLabel() const {
    if (rows.size() == 1)
        return QStringLiteral("line ") + QString::number(*rows.begin());
    return QStringLiteral("lines ") + QString::number(*rows.begin()) + u'\u2013' + QString::number(*rows.rbegin());
}

std::optional<RowCommand> RowCommand::parse(const QString& text) {
    const std::optional<UnicodeRegex::Match> match = rowReferenceRegex().firstMatch(text);
    if (!match)
        return std::nullopt;
    // Only one of the two groups takes part in a match; a null text means that the reference was
    // the single form.
    QString rowText = match->group(text, 1);
    if (rowText.isNull())
        rowText = match->group(text, 2);
    std::optional<std::set<int>> rows = parseRows(rowText);
    if (!rows)
        return std::nullopt;

    static const UnicodeRegex whiteSpace = *UnicodeRegex::compile(QStringLiteral("\\s+"));
    int count = 0;
    QString instruction = text.first(match->start) + u' ' + text.sliced(match->end);
    instruction = whiteSpace.replaceLiterally(instruction, QStringLiteral(" "), count);
    // After the runs became single spaces, a space before punctuation is all that stands there.
    for (const char* mark : {",", ".", ";", ":"})
        instruction.replace(QLatin1Char(' ') + QLatin1String(mark), QLatin1String(mark));
    instruction = trimmedInstruction(instruction);
    while (instruction.startsWith(u'.'))
        instruction = trimmedInstruction(instruction.sliced(1));
    return RowCommand{std::move(*rows), instruction};
}

std::optional<std::set<int>> RowCommand::parseRows(const QString& text) {
    const QList<UnicodeRegex::Match> tokens = numberTokenRegex().matches(text);
    if (tokens.isEmpty())
        return std::nullopt;
    std::set<int> rows;
    int previous = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const UnicodeRegex::Match& token = tokens.at(i);
        const std::optional<int> value = numberValue(text.sliced(token.start, token.end - token.start));
        // Digits too large for an int give no value and are refused here as well, as is 0.
        if (!value || *value < 1)
            return std::nullopt;
        if (i > 0) {
            // What stands between two tokens is the separator, since the tokens cover only the
            // numbers.
            const qsizetype separatorStart = tokens.at(i - 1).end;
            const QString separator =
                SpacesAndTabs::trimmed(text.sliced(separatorStart, token.start - separatorStart)).toLower();
            if (isRangeSeparator(separator)) {
                if (*value < previous)
                    return std::nullopt;
                // The size test bounds the work: "1 to 1000000000" stops once the set holds 61
                // rows, and the check below then refuses it.
                for (int row = previous; row <= *value && rows.size() <= mostRows; ++row)
                    rows.insert(row);
            }
        }
        rows.insert(*value);
        // The set counts different lines, so "3, 3 and 4" is two of them and overlapping ranges
        // are not counted twice.
        if (rows.size() > mostRows)
            return std::nullopt;
        // The next range starts from this number: in "2 to 4 to 6" the second range runs from 4.
        previous = *value;
    }
    return rows;
}

std::optional<int> RowCommand::numberValue(const QString& token) {
    const QString word = SpacesAndTabs::trimmed(token.toLower());
    bool isInteger = false;
    const int integer = word.toInt(&isInteger);
    if (isInteger && !word.isEmpty() && (word.at(0).isDigit() || word.at(0) == u'+' || word.at(0) == u'-'))
        return integer;
    // Also answers 0 for "zero"; refusing it is up to the caller.
    if (const qsizetype unit = unitWords().indexOf(word); unit >= 0)
        return int(unit);
    // A hyphen counts as a space, so "twenty-one" and "twenty one" both give the pieces "twenty"
    // and "one", 20 + 1. An empty token has no pieces and ends as no number.
    const QStringList pieces = QString(word).replace(u'-', u' ').split(u' ', Qt::SkipEmptyParts);
    const auto tens = pieces.isEmpty() ? tensWords().end() : tensWords().find(pieces.first());
    if (tens == tensWords().end())
        return std::nullopt;
    if (pieces.size() == 1)
        return tens->second;
    if (pieces.size() == 2) {
        const qsizetype unit = unitWords().indexOf(pieces.at(1));
        // Only a single digit may follow a tens word: "twenty eleven" is not a number.
        if (unit >= 0 && unit <= 9)
            return tens->second + int(unit);
    }
    return std::nullopt;
}

} // namespace vantrel
