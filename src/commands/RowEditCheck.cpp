// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowEditCheck.h"

#include "commands/DoseQuantities.h"
#include "commands/LineEditVocabulary.h"
#include "commands/LineWords.h"
#include "commands/NumberWords.h"
#include "commands/RowCommand.h"
#include "core/Graphemes.h"
#include "platform/UnicodeRegex.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace vantrel {

namespace {

/// "“a”", "“a” and “b”", "“a”, “b” and “c”".
QString quotedList(const QStringList& items) {
    // `items` must not be empty, as the last one is taken off below without a check.
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QStringLiteral("\u201c") + item + QStringLiteral("\u201d"));
    // The last item is set apart because "and" goes before it: with a, b and c, the first two are
    // joined by a comma and c follows the "and".
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString quoted(const QString& item) { return quotedList({item}); }

/// The words of `text` split at every character that is not a letter, in lower case.
QStringList letterWords(const QString& text) {
    // Digits and signs separate words and are dropped: "twenty-five" gives "twenty" and "five",
    // "[unclear]" gives "unclear", and "500mg" leaves only "mg".
    QStringList words;
    for (const LineWords::Word& word : LineWords::of(text)) {
        QString part;
        for (const QChar c : word.lower) {
            if (c.isLetter()) {
                part.append(c);
            } else if (!part.isEmpty()) {
                // Stores the part and leaves it empty for the next one, so several separators in a
                // row add no empty words.
                words.append(std::exchange(part, QString()));
            }
        }
        if (!part.isEmpty())
            words.append(part);
    }
    return words;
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
    }
    // Each kind returns above; a new kind needs its own case here and in name().
    Q_UNREACHABLE();
}

// For newNumber and lostQuantity the name quotes text from the edit or the note, which is why
// RowEditRun logs it as inAppOnly.
QString RowEditCheck::Rejection::name() const {
    switch (kind) {
    case Kind::tooLong:
        return QStringLiteral("tooLong");
    case Kind::newNumber:
        return QStringLiteral("newNumber(\"") + number + QStringLiteral("\")");
    case Kind::lostQuantity:
        return QStringLiteral("lostQuantity(\"") + quantities.join(QStringLiteral("\", \"")) + QStringLiteral("\")");
    }
    Q_UNREACHABLE();
}

// The checks run in order and the first failure is the one reported, so an edit that is too long
// is refused for its length even if it also holds a new number.
std::optional<RowEditCheck::Rejection> RowEditCheck::checkEdit(const QString& sent, const QString& edited,
                                                               const QString& instruction) {
    // Counts graphemes, so an accented letter made of several code units is one. The constant
    // gives short lines room: 50 characters may grow to 220, and an empty text to 120.
    if (graphemes::count(edited) > 2 * graphemes::count(sent) + 120)
        return Rejection{Rejection::Kind::tooLong, {}, {}};
    const QSet<QString> sentNumbers = numberTokens(sent);
    std::optional<QSet<QString>> otherAllowed; // read only when the edit writes a number the sent text lacks
    for (const UnicodeRegex::Match& match : LineWords::digitNumber().matches(edited)) {
        const QString number = edited.sliced(match.start, match.end - match.start);
        // Compares the digits as text, not by value: a sent "5" does not cover an edited "5.0".
        if (sentNumbers.contains(number))
            continue;
        // Filled at the first number that `sent` lacks and kept for the rest. Number words count
        // on both sides: "two" in the sent text or in the instruction allows "2" in the edit.
        if (!otherAllowed)
            otherAllowed = NumberWords::valuesIn(sent) + numberTokens(instruction) + spokenNumberTokens(instruction);
        if (!otherAllowed->contains(number))
            return Rejection{Rejection::Kind::newNumber, number, {}};
    }
    if (const QStringList lost = DoseQuantities::lostInEdit(sent, edited, instruction); !lost.isEmpty())
        return Rejection{Rejection::Kind::lostQuantity, {}, lost};
    return std::nullopt;
}

QList<EditLicence::Change> RowEditCheck::unlicensedChanges(const QString& sent, const QString& edited,
                                                           const QString& instruction, const KnownDrugNames& drugs) {
    return EditLicence::unlicensed(sent, edited, instruction, drugs);
}

QString RowEditCheck::question(const QList<EditLicence::Change>& changes, const QString& label) {
    using Kind = EditLicence::Change::Kind;
    // Reads the first change without a check, so callers ask only when there is one.
    const EditLicence::Change& first = changes.first();
    QString what;
    switch (first.kind) {
    case Kind::replaced:
        what = QStringLiteral("changes ") + quoted(first.before) + QStringLiteral(" to ") + quoted(first.after);
        break;
    case Kind::dropped:
        what = QStringLiteral("drops ") + quoted(first.before);
        break;
    case Kind::added:
        what = QStringLiteral("adds ") + quoted(first.after);
        break;
    case Kind::negated:
        what = QStringLiteral("changes ") + quoted(first.before) + QStringLiteral(" from affirmed to negated");
        break;
    case Kind::affirmed:
        what = QStringLiteral("changes ") + quoted(first.before) + QStringLiteral(" from negated to affirmed");
        break;
    }
    // Spells out just the first change and counts the others: three changes give "It makes 2 more
    // changes of that kind."
    QString sentence = QStringLiteral("The edit ") + what + QStringLiteral(" in ") + label +
                       QStringLiteral(", which your instruction didn't name.");
    if (changes.size() == 2)
        sentence += QStringLiteral(" It makes 1 more change of that kind.");
    else if (changes.size() > 2)
        sentence += QStringLiteral(" It makes %1 more changes of that kind.").arg(changes.size() - 1);
    return sentence;
}

QSet<QString> RowEditCheck::numberTokens(const QString& text) {
    QSet<QString> numbers;
    for (const UnicodeRegex::Match& match : LineWords::digitNumber().matches(text))
        numbers.insert(text.sliced(match.start, match.end - match.start));
    return numbers;
}

QSet<QString> RowEditCheck::spokenNumberTokens(const QString& text) {
    QSet<QString> numbers;
    const QStringList words = letterWords(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Each word is tried alone and then with the one after it, as letterWords() has split
        // "twenty-five" in two. A pair in the wrong order, such as "five twenty", has no value as
        // a pair.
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
    static const QSet<QString> fillerWords{
        "the",    "a",      "all",  "any",   "word",  "words", "marker", "markers",  "tag",     "tags",
        "label",  "labels", "flag", "flags", "text",  "in",    "square", "brackets", "bracket", "bracketed",
        "please", "it",     "them", "that",  "those", "this",  "these",  "of",       "from"};
    QString lowered = instruction.toLower();
    // Verbs of several words are folded into one because only the first remaining word is tested
    // as the verb.
    lowered.replace(QStringLiteral("take out"), QStringLiteral("remove"));
    lowered.replace(QStringLiteral("get rid of"), QStringLiteral("remove"));
    QStringList words = letterWords(lowered);
    // Done before the first word is read, so that "please" in front doesn't hide the verb. "Please
    // take out all the [unclear] markers" comes down to "remove" and "unclear".
    words.removeIf([](const QString& word) { return fillerWords.contains(word); });
    // At least one word must follow the verb: "remove it" leaves only "remove", and the test below
    // would be true for an empty rest.
    if (words.size() < 2 || !LineEditVocabulary::shared().isRemovalVerb(words.first()))
        return false;
    // One other word is enough to say no: "remove the unclear dose" keeps "dose" and is not
    // handled as a marker removal.
    return std::all_of(words.cbegin() + 1, words.cend(), [](const QString& word) { return word == u"unclear"; });
}

QList<TextRange> RowEditCheck::unclearMarkerRanges(const QString& text, TextRange range) {
    // Taking the space before the marker along keeps the gap single: "pain [unclear] today"
    // becomes "pain today".
    static const UnicodeRegex marker =
        *UnicodeRegex::compile(QStringLiteral("[ \\t]?\\[unclear\\]"), UnicodeRegex::Case::insensitive);
    // A range beyond the text gives no markers, and slicing it would break the bounds that
    // sliced() requires.
    if (!range.fitsIn(int(text.size())))
        return {};
    QList<TextRange> ranges;
    // Matches count from the start of the slice, so the range's location is added to make them
    // offsets into `text`. A marker that is only partly inside the range is not found.
    for (const UnicodeRegex::Match& match : marker.matches(text.sliced(range.location, range.length)))
        ranges.append({range.location + int(match.start), int(match.end - match.start)});
    return ranges;
}

} // namespace vantrel
