// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowEditCheck.h"

#include "commands/DoseQuantities.h"
#include "commands/MeaningWords.h"
#include "commands/RowCommand.h"
#include "core/Graphemes.h"
#include "platform/UnicodeRegex.h"

#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

/// The words of `text` in lower case, split at every character that is not a letter.
QStringList letterWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text.toLower()) {
        if (c.isLetter()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

const UnicodeRegex& digitNumber() {
    static const UnicodeRegex regex = *UnicodeRegex::compile(RowEditCheck::numberPattern());
    return regex;
}

/// "“a”", "“a” and “b”", "“a”, “b” and “c”".
QString quotedList(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QStringLiteral("\u201c") + item + QStringLiteral("\u201d"));
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

/// "“No” in “No chest pain”", or "“No”" when the phrase is the word alone.
QString quotedInContext(const QString& word, const QString& context) {
    const QString quoted = quotedList({word});
    return context == word ? quoted : quoted + QStringLiteral(" in ") + quotedList({context});
}

} // namespace

QString RowEditCheck::Rejection::message() const {
    switch (kind) {
    case Kind::tooLong:
        return QStringLiteral(
            "The edit came back much longer than the line it was meant to change. Nothing was changed.");
    case Kind::newNumber:
        return QStringLiteral("The edit introduced \u201c") + number +
               QStringLiteral("\u201d, which isn't in that line or your instruction. Nothing was changed.");
    case Kind::lostQuantity:
        return QStringLiteral("The edit would drop or change ") + quotedList(quantities) +
               QStringLiteral(", which your instruction didn't ask for. Nothing was changed.");
    case Kind::lostMeaning:
        return QStringLiteral("The edit would drop or change ") + quotedInContext(word, context) +
               QStringLiteral(", which your instruction didn't ask for. Nothing was changed.");
    case Kind::newMeaning:
        return QStringLiteral("The edit introduced ") + quotedInContext(word, context) +
               QStringLiteral(", which isn't in that line or your instruction. Nothing was changed.");
    }
    Q_UNREACHABLE();
}

QString RowEditCheck::Rejection::name() const {
    switch (kind) {
    case Kind::tooLong:
        return QStringLiteral("tooLong");
    case Kind::newNumber:
        return QStringLiteral("newNumber(\"") + number + QStringLiteral("\")");
    case Kind::lostQuantity:
        return QStringLiteral("lostQuantity(\"") + quantities.join(QStringLiteral("\", \"")) + QStringLiteral("\")");
    case Kind::lostMeaning:
    case Kind::newMeaning:
        return QLatin1String(kind == Kind::lostMeaning ? "lostMeaning(\"" : "newMeaning(\"") + word +
               QStringLiteral("\" in \"") + context + QStringLiteral("\")");
    }
    Q_UNREACHABLE();
}

std::optional<RowEditCheck::Rejection> RowEditCheck::checkEdit(const QString& sent, const QString& edited,
                                                               const QString& instruction,
                                                               const KnownDrugNames& drugs) {
    if (graphemes::count(edited) > 2 * graphemes::count(sent) + 120)
        return Rejection{Rejection::Kind::tooLong, {}, {}, {}, {}};
    const QSet<QString> allowed = numberTokens(sent) + numberTokens(instruction) + spokenNumberTokens(instruction);
    for (const UnicodeRegex::Match& match : digitNumber().matches(edited)) {
        const QString number = edited.sliced(match.start, match.end - match.start);
        if (!allowed.contains(number))
            return Rejection{Rejection::Kind::newNumber, number, {}, {}, {}};
    }
    if (const QStringList lost = DoseQuantities::lostInEdit(sent, edited, instruction); !lost.isEmpty())
        return Rejection{Rejection::Kind::lostQuantity, {}, lost, {}, {}};
    if (const std::optional<MeaningWords::Change> change =
            MeaningWords::changedInEdit(sent, edited, instruction, drugs))
        return Rejection{change->added ? Rejection::Kind::newMeaning : Rejection::Kind::lostMeaning,
                         {},
                         {},
                         change->word,
                         change->context};
    return std::nullopt;
}

QString RowEditCheck::numberPattern() { return QStringLiteral("\\d+(?:[.,]\\d+)?"); }

QSet<QString> RowEditCheck::numberTokens(const QString& text) {
    QSet<QString> numbers;
    for (const UnicodeRegex::Match& match : digitNumber().matches(text))
        numbers.insert(text.sliced(match.start, match.end - match.start));
    return numbers;
}

QSet<QString> RowEditCheck::spokenNumberTokens(const QString& text) {
    QSet<QString> numbers;
    const QStringList words = letterWords(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (const std::optional<int> value = RowCommand::numberValue(words.at(i)))
            numbers.insert(QString::number(*value));
        if (i + 1 < words.size()) {
            if (const std::optional<int> value = RowCommand::numberValue(words.at(i) + u' ' + words.at(i + 1)))
                numbers.insert(QString::number(*value));
        }
    }
    return numbers;
}

bool RowEditCheck::isUnclearRemoval(const QString& instruction) {
    static const QStringList removalVerbs{"remove", "delete", "drop", "strip", "clear", "erase"};
    static const QSet<QString> fillerWords{
        "the",    "a",      "all",  "any",   "word",  "words", "marker", "markers",  "tag",     "tags",
        "label",  "labels", "flag", "flags", "text",  "in",    "square", "brackets", "bracket", "bracketed",
        "please", "it",     "them", "that",  "those", "this",  "these",  "of",       "from"};
    QString lowered = instruction.toLower();
    lowered.replace(QStringLiteral("take out"), QStringLiteral("remove"));
    lowered.replace(QStringLiteral("get rid of"), QStringLiteral("remove"));
    QStringList words = letterWords(lowered);
    words.removeIf([](const QString& word) { return fillerWords.contains(word); });
    if (words.size() < 2 || !removalVerbs.contains(words.first()))
        return false;
    return std::all_of(words.cbegin() + 1, words.cend(), [](const QString& word) { return word == u"unclear"; });
}

QList<TextRange> RowEditCheck::unclearMarkerRanges(const QString& text, TextRange range) {
    static const UnicodeRegex marker =
        *UnicodeRegex::compile(QStringLiteral("[ \\t]?\\[unclear\\]"), UnicodeRegex::Case::insensitive);
    if (!range.fitsIn(int(text.size())))
        return {};
    QList<TextRange> ranges;
    for (const UnicodeRegex::Match& match : marker.matches(text.sliced(range.location, range.length)))
        ranges.append({range.location + int(match.start), int(match.end - match.start)});
    return ranges;
}

} // namespace vantrel
