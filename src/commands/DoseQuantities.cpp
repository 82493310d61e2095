// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/DoseQuantities.h"

#include "commands/LineWords.h"
#include "commands/RemovalRequest.h"
#include "commands/RowCommand.h"
#include "commands/RowEditCheck.h"
#include "platform/UnicodeRegex.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <optional>
#include <span>

namespace vantrel {

namespace {

/// One term and the ways it is written, as a pattern in which a space stands for any run of white space.
struct Spelling {
    const char* key;
    const char* pattern;
};

constexpr Spelling unitSpellings[] = {
    {"mg", "mg|milligrams?|milligrammes?"},
    {"mcg", "mcg|\u00b5g|\u03bcg|micrograms?|microgrammes?"},
    {"ng", "ng|nanograms?"},
    {"g", "g|gm|grams?|grammes?"},
    {"mL", "ml|millilitres?|milliliters?"},
    {"IU", "iu|international units?"},
    {"units", "units?"},
    {"mmol", "mmol|millimoles?"},
    {"tablets", "tablets?|tabs?"},
    {"capsules", "capsules?|caps?"},
    {"puffs", "puffs?"},
    {"drops", "drops?"},
    {"sachets", "sachets?"},
};

// '#' in a key stands for the number its spelling holds.
constexpr Spelling frequencySpellings[] = {
    {"once daily", "once (?:daily|a day)|daily|every day|od|o\\.d\\.|qd|q\\.d\\."},
    {"twice daily", "twice (?:daily|a day)|two times (?:daily|a day)|bd|b\\.d\\.|bid|b\\.i\\.d\\."},
    {"three times daily", "three times (?:daily|a day)|tds|t\\.d\\.s\\.|tid|t\\.i\\.d\\."},
    {"four times daily", "four times (?:daily|a day)|qid|q\\.i\\.d\\.|qds|q\\.d\\.s\\."},
    {"every # hours", "every \\d+ hours?|q\\d+h|\\d+[- ]hourly"},
    {"in the morning", "mane|in the morning|every morning"},
    {"at night", "nocte|at night|at bedtime"},
    {"when needed", "prn|p\\.r\\.n\\.|as needed|as required|when required|when needed"},
    {"weekly", "weekly|once (?:a )?week|every week"},
};

constexpr Spelling routeSpellings[] = {
    {"oral", "oral(?:ly)?|po|p\\.o\\.|by mouth"},
    {"IV", "iv|i\\.v\\.|intravenous(?:ly)?"},
    {"IM", "im|i\\.m\\.|intramuscular(?:ly)?"},
    {"SC", "sc|s\\.c\\.|subcut(?:aneous(?:ly)?)?"},
    {"SL", "sl|s\\.l\\.|sublingual(?:ly)?"},
    {"PR", "pr|p\\.r\\.|rectal(?:ly)?|per rectum"},
    {"topical", "topical(?:ly)?"},
    {"inhaled", "inhaled|nebulised|nebulized"},
    {"nasal", "(?:intra)?nasal(?:ly)?"},
};

QString withWhiteSpace(const char* pattern) {
    return QString::fromUtf8(pattern).replace(QLatin1Char(' '), QStringLiteral("\\s+"));
}

/// A pattern that matches only as a whole word (no letter or digit on either side).
QString wholeWord(const QString& pattern) {
    return QStringLiteral("(?<![\\p{L}\\d])(?:%1)(?![\\p{L}\\d])").arg(pattern);
}

UnicodeRegex compiled(const QString& pattern) {
    return *UnicodeRegex::compile(pattern, UnicodeRegex::Case::insensitive);
}

/// The spellings of one kind of term: every spelling in one pattern, and each alone to tell which term a match is.
class Terms {
public:
    Terms(const char* kind, std::span<const Spelling> spellings) : m_kind(QString::fromLatin1(kind)) {
        QStringList patterns;
        for (const Spelling& spelling : spellings) {
            const QString pattern = withWhiteSpace(spelling.pattern);
            patterns.append(pattern);
            m_each.append({QString::fromUtf8(spelling.key), compiled(QStringLiteral("^(?:%1)$").arg(pattern))});
        }
        m_alternation = patterns.join(QLatin1Char('|'));
        m_words = compiled(wholeWord(m_alternation));
    }

    const QString& alternation() const { return m_alternation; }
    /// Any spelling, as a whole word.
    const UnicodeRegex& words() const { return *m_words; }

    /// The key of the term `written` spells: its kind and its name, the same for each of its spellings.
    QString keyOf(const QString& written) const {
        static const UnicodeRegex digits = compiled(QStringLiteral("\\d+"));
        for (const auto& [key, spelling] : m_each) {
            if (!spelling.firstMatch(written))
                continue;
            QString name = key;
            if (const std::optional<UnicodeRegex::Match> number = digits.firstMatch(written))
                name.replace(QLatin1Char('#'), written.sliced(number->start, number->end - number->start));
            return m_kind + QLatin1Char(':') + name;
        }
        return {};
    }

private:
    QString m_kind;
    QList<std::pair<QString, UnicodeRegex>> m_each;
    QString m_alternation;
    std::optional<UnicodeRegex> m_words;
};

const Terms& units() {
    static const Terms terms("unit", unitSpellings);
    return terms;
}
const Terms& frequencies() {
    static const Terms terms("frequency", frequencySpellings);
    return terms;
}
const Terms& routes() {
    static const Terms terms("route", routeSpellings);
    return terms;
}

/// A number, its unit and what the unit is taken per ("5 mg/kg"); groups: number, unit, per.
const UnicodeRegex& doseRegex() {
    static const UnicodeRegex regex =
        compiled(QStringLiteral("(?<![\\p{L}\\d.,])(%1)\\s*(%2)(?:\\s*/\\s*(kg|day|d|hour|hr|h|min|m2|dose))?"
                                "(?![\\p{L}\\d])")
                     .arg(LineWords::digitNumberPattern(), units().alternation()));
    return regex;
}

/// "for 5 days", "x 2 weeks", "five days"; groups: the preposition, the count, the unit of time.
const UnicodeRegex& durationRegex() {
    static const UnicodeRegex regex = compiled(
        wholeWord(QStringLiteral("(?:(for|x|\u00d7)\\s*)?(\\d+|\\p{L}+)\\s*-?\\s*(days?|weeks?|wks?|months?)")));
    return regex;
}

QString unitKey(const QString& unit, const QString& per) {
    QString key = units().keyOf(unit);
    if (per.isEmpty())
        return key;
    const QString lower = per.toLower();
    const QString perName = lower == u"d"                          ? QStringLiteral("day")
                            : (lower == u"hr" || lower == u"hour") ? QStringLiteral("h")
                                                                   : lower;
    return key + QLatin1Char('/') + perName;
}

/// The duration's key, or nothing when its count is not a number ("for several days").
std::optional<QString> durationKey(const QString& count, const QString& unit) {
    const QString lower = count.toLower();
    const std::optional<int> value = lower == u"a" || lower == u"an" ? 1 : RowCommand::numberValue(lower);
    if (!value)
        return std::nullopt;
    const QString timeUnit = unit.toLower().startsWith(u'w')   ? QStringLiteral("week")
                             : unit.toLower().startsWith(u'm') ? QStringLiteral("month")
                                                               : QStringLiteral("day");
    return QStringLiteral("duration:%1 %2").arg(*value).arg(timeUnit);
}

struct Term {
    QString key;
    qsizetype start = 0;
    qsizetype end = 0;

    QString kind() const { return key.section(QLatin1Char(':'), 0, 0); }
};

/// A stretch of a text: [from, to).
struct Span {
    qsizetype from = 0;
    qsizetype to = 0;
};

/**
 * The matches of `regex` that start inside `span` of `text`. The regex runs on the span alone, with a few
 * characters on either side for its look-behind and look-ahead, so that a long text costs only its spans.
 */
QList<UnicodeRegex::Match> matchesIn(const UnicodeRegex& regex, const QString& text, Span span) {
    constexpr qsizetype context = 48;
    const qsizetype from = std::max<qsizetype>(0, span.from - 1);
    const qsizetype to = std::min(text.size(), span.to + context);
    QList<UnicodeRegex::Match> found;
    for (UnicodeRegex::Match match : regex.matches(text.sliced(from, to - from))) {
        match.start += from;
        match.end += from;
        for (auto& group : match.groups)
            if (group)
                *group = {group->first + from, group->second + from};
        if (match.start >= span.from && match.start < span.to)
            found.append(std::move(match));
    }
    return found;
}

/// Frequencies, routes and durations in the `spans` of `text` (in order, not overlapping), in order, none
/// overlapping. `bareDurations`: a count of days without "for" or "x" before it counts too ("make it 7 days").
QList<Term> qualifiers(const QString& text, bool bareDurations, const QList<Span>& spans) {
    QList<Term> found;
    for (const Span& span : spans) {
        for (const Terms* terms : {&frequencies(), &routes()}) {
            for (const UnicodeRegex::Match& match : matchesIn(terms->words(), text, span))
                found.append({terms->keyOf(text.sliced(match.start, match.end - match.start)), match.start, match.end});
        }
        for (const UnicodeRegex::Match& match : matchesIn(durationRegex(), text, span)) {
            if (!bareDurations && match.group(text, 1).isNull())
                continue;
            if (const std::optional<QString> key = durationKey(match.group(text, 2), match.group(text, 3)))
                found.append({*key, match.start, match.end});
        }
    }
    std::sort(found.begin(), found.end(), [](const Term& a, const Term& b) { return a.start < b.start; });
    QList<Term> apart;
    for (const Term& term : found)
        if (apart.isEmpty() || apart.last().end <= term.start)
            apart.append(term);
    return apart;
}

QList<Term> qualifiers(const QString& text, bool bareDurations) {
    return qualifiers(text, bareDurations, {{0, text.size()}});
}

struct Dose {
    QString number; ///< as written
    QString unit;   ///< its key; empty for a number written alone
    qsizetype start = 0;
    qsizetype end = 0;
    QList<Term> attached;
    qsizetype leadIn = 0; ///< where the words before it that name its drug begin

    bool holds(const QString& key) const {
        return std::any_of(attached.cbegin(), attached.cend(), [&](const Term& term) { return term.key == key; });
    }
};

/// Where each clause ends: at a line end, a ";", or a sentence end (a stop before a capital or the end).
QList<qsizetype> clauseEnds(const QString& text) {
    static const UnicodeRegex end = compiled(QStringLiteral("[\\n\\r\\u2029;]|[.!?](?=\\s+\\p{Lu}|\\s*$)"));
    QList<qsizetype> ends;
    for (const UnicodeRegex::Match& match : end.matches(text))
        ends.append(match.start);
    return ends;
}

/**
 * The doses of `text` with their terms attached. A number of `bareNumbers` written without a unit counts as a
 * dose without one, so that what an edit left of a dose still holds its terms.
 */
/// The doses of `text` written with a unit, in order, without what goes with them.
QList<Dose> unitDoses(const QString& text, const QList<UnicodeRegex::Match>& numbers) {
    // Every dose starts at a number: the dose pattern runs only there.
    QList<Dose> found;
    qsizetype covered = 0;
    for (const UnicodeRegex::Match& number : numbers) {
        if (number.start < covered)
            continue;
        for (const UnicodeRegex::Match& match : matchesIn(doseRegex(), text, {number.start, number.start + 1})) {
            found.append({match.group(text, 1),
                          unitKey(match.group(text, 2), match.group(text, 3)),
                          match.start,
                          match.end,
                          {}});
            covered = match.end;
        }
    }
    return found;
}

QList<Dose> doses(const QString& text, const QSet<QString>& bareNumbers) {
    const QList<UnicodeRegex::Match> numbers = LineWords::digitNumber().matches(text);
    QList<Dose> found = unitDoses(text, numbers);
    const auto overlapsADose = [&found](qsizetype start, qsizetype end) {
        const auto next = std::lower_bound(found.cbegin(), found.cend(), end,
                                           [](const Dose& dose, qsizetype at) { return dose.start < at; });
        return next != found.cbegin() && std::prev(next)->end > start;
    };
    QList<Dose> bare;
    if (!bareNumbers.isEmpty()) {
        for (const UnicodeRegex::Match& match : std::as_const(numbers)) {
            const QString written = text.sliced(match.start, match.end - match.start);
            if (bareNumbers.contains(written) && !overlapsADose(match.start, match.end))
                bare.append({written, {}, match.start, match.end, {}});
        }
    }
    // Terms belong to the doses of their clause: only clauses that hold a number are read for them.
    const QList<qsizetype> ends = clauseEnds(text);
    const auto clauseIndex = [&ends](qsizetype position) {
        return std::upper_bound(ends.cbegin(), ends.cend(), position) - ends.cbegin();
    };
    const auto clauseSpan = [&](qsizetype index) {
        return Span{index == 0 ? 0 : ends[index - 1] + 1, index < ends.size() ? ends[index] + 1 : text.size()};
    };
    QList<Span> spans;
    qsizetype lastClause = -1;
    for (const Dose& dose : QList<Dose>(found) + bare) {
        const qsizetype index = clauseIndex(dose.start);
        if (index != lastClause)
            spans.append(clauseSpan(index));
        lastClause = index;
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    spans.erase(std::unique(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from == b.from; }),
                spans.end());
    QList<Term> terms = qualifiers(text, false, spans);
    terms.removeIf([&](const Term& term) { return overlapsADose(term.start, term.end); });
    if (!bare.isEmpty()) {
        const auto inTerm = [&terms](const Dose& dose) {
            const auto next = std::lower_bound(terms.cbegin(), terms.cend(), dose.end,
                                               [](const Term& term, qsizetype at) { return term.start < at; });
            return next != terms.cbegin() && std::prev(next)->end > dose.start;
        };
        bare.removeIf(inTerm);
        found += bare;
        std::sort(found.begin(), found.end(), [](const Dose& a, const Dose& b) { return a.start < b.start; });
    }
    // A term goes with the last dose of its clause before it, else with the first one after it.
    for (const Term& term : std::as_const(terms)) {
        const qsizetype clause = clauseIndex(term.start);
        const auto after = std::lower_bound(found.begin(), found.end(), term.start,
                                            [](const Dose& dose, qsizetype at) { return dose.start < at; });
        Dose* owner = nullptr;
        if (after != found.begin() && clauseIndex(std::prev(after)->start) == clause)
            owner = &*std::prev(after);
        else if (after != found.end() && clauseIndex(after->start) == clause)
            owner = &*after;
        if (owner)
            owner->attached.append(term);
    }
    // A drug's name stands after the last clause end, comma, bracket, dose or term before its dose.
    static const UnicodeRegex mark = compiled(QStringLiteral("[,()\\[\\]]"));
    QList<qsizetype> stops;
    for (const qsizetype end : ends)
        stops.append(end + 1);
    for (const UnicodeRegex::Match& match : mark.matches(text))
        stops.append(match.end);
    for (const Dose& dose : std::as_const(found))
        stops.append(dose.end);
    for (const Term& term : std::as_const(terms))
        stops.append(term.end);
    std::sort(stops.begin(), stops.end());
    for (Dose& dose : found) {
        const auto next = std::upper_bound(stops.cbegin(), stops.cend(), dose.start);
        dose.leadIn = next == stops.cbegin() ? 0 : *std::prev(next);
    }
    return found;
}

/// The words of `text` that may name a drug, in lower case.
QSet<QString> drugWords(const QString& text) {
    // Words that lead into a dose or fill an instruction without naming a drug.
    static const QSet<QString> notDrugWords{"and",   "the",     "for",      "with", "then", "plus",  "also",
                                            "was",   "has",     "had",      "his",  "her",  "she",   "him",
                                            "this",  "that",    "from",     "dose", "take", "takes", "taking",
                                            "start", "started", "continue", "give", "given"};
    QSet<QString> words;
    for (const LineWords::Word& word : LineWords::of(text)) {
        const bool letters = std::all_of(word.lower.cbegin(), word.lower.cend(), [](QChar c) { return c.isLetter(); });
        if (letters && word.lower.size() >= 3 && !notDrugWords.contains(word.lower))
            words.insert(word.lower);
    }
    return words;
}

/// Whether `instruction` lets `dose` of `text` go whole: it removes something it does not name ("stop the second
/// drug", "delete this line"), or names the dose ("400 mg") or its drug.
bool mayGoWhole(const Dose& dose, const QString& text, const QString& instruction) {
    if (RemovalRequest::of(instruction) != RemovalRequest::Target::none)
        return true;
    const QList<Dose> named = doses(instruction, {});
    if (std::any_of(named.cbegin(), named.cend(),
                    [&](const Dose& other) { return other.number == dose.number && other.unit == dose.unit; }))
        return true;
    return drugWords(text.sliced(dose.leadIn, dose.start - dose.leadIn)).intersects(drugWords(instruction));
}

/// The keys of every unit, frequency, route and duration `instruction` names.
QSet<QString> namedTerms(const QString& instruction) {
    QSet<QString> keys;
    for (const UnicodeRegex::Match& match : units().words().matches(instruction))
        keys.insert(units().keyOf(instruction.sliced(match.start, match.end - match.start)));
    for (const UnicodeRegex::Match& match : doseRegex().matches(instruction))
        keys.insert(unitKey(match.group(instruction, 2), match.group(instruction, 3)));
    for (const Term& term : qualifiers(instruction, true))
        keys.insert(term.key);
    return keys;
}

/**
 * `sent` and `edited` with each clause that both hold word for word turned into spaces: a clause both keep
 * keeps its doses and what goes with them, so only the clauses an edit touched are read. Positions stay.
 */
std::pair<QString, QString> changedClausesOnly(const QString& sent, const QString& edited) {
    const auto spansOf = [](const QString& text) {
        QList<Span> spans;
        qsizetype from = 0;
        for (const qsizetype end : clauseEnds(text)) {
            spans.append({from, end});
            from = end + 1;
        }
        spans.append({from, text.size()});
        return spans;
    };
    const auto keyOf = [](const QString& text, Span span) {
        return text.sliced(span.from, span.to - span.from).trimmed();
    };
    QHash<QString, QList<Span>> editedClauses;
    for (const Span& span : spansOf(edited))
        editedClauses[keyOf(edited, span)].append(span);
    QString sentLeft = sent;
    QString editedLeft = edited;
    for (const Span& span : spansOf(sent)) {
        const auto same = editedClauses.find(keyOf(sent, span));
        if (same == editedClauses.end() || same->isEmpty())
            continue;
        const Span other = same->takeFirst();
        sentLeft.replace(span.from, span.to - span.from, QString(span.to - span.from, u' '));
        editedLeft.replace(other.from, other.to - other.from, QString(other.to - other.from, u' '));
    }
    return {sentLeft, editedLeft};
}

} // namespace

QStringList DoseQuantities::lostInEdit(const QString& sent, const QString& edited, const QString& instruction) {
    const auto [sentLeft, editedLeft] = changedClausesOnly(sent, edited);
    QSet<QString> doseNumbers;
    for (const Dose& dose : unitDoses(sentLeft, LineWords::digitNumber().matches(sentLeft)))
        doseNumbers.insert(dose.number);
    if (doseNumbers.isEmpty())
        return {};
    // Both texts are read by one rule, so that a text always gives the same doses: a number of a sent dose counts
    // as a dose wherever it stands alone, in the sent text as in the edit.
    const QList<Dose> before = doses(sentLeft, doseNumbers);
    const QList<Dose> after = doses(editedLeft, doseNumbers);
    std::optional<QSet<QString>> sentNumbers; // read only when a dose was not kept
    const QSet<QString> asked = namedTerms(instruction);
    std::optional<QSet<QString>> editedTerms; // read only when a dose went whole
    const auto termsOfEdit = [&]() -> const QSet<QString>& {
        if (!editedTerms) {
            editedTerms.emplace();
            for (const Term& term : qualifiers(edited, false))
                editedTerms->insert(term.key);
        }
        return *editedTerms;
    };

    // Each dose finds its counterpart by the closest match first, so that a dose kept as written is never taken
    // for another that shares its number.
    QList<bool> taken(after.size(), false);
    const auto queue = [&](const auto& keyOf) {
        QHash<QString, QList<qsizetype>> byKey;
        for (qsizetype j = 0; j < after.size(); ++j)
            byKey[keyOf(after[j])].append(j);
        return byKey;
    };
    const auto takeFrom = [&](QHash<QString, QList<qsizetype>>& byKey, const QString& key) -> const Dose* {
        QList<qsizetype>& waiting = byKey[key];
        while (!waiting.isEmpty()) {
            const qsizetype j = waiting.takeFirst();
            if (!taken[j]) {
                taken[j] = true;
                return &after[j];
            }
        }
        return nullptr;
    };
    QList<const Dose*> kept(before.size(), nullptr);
    auto byNumberAndUnit = queue([](const Dose& dose) { return dose.number + u'\u0001' + dose.unit; });
    for (qsizetype i = 0; i < before.size(); ++i)
        kept[i] = takeFrom(byNumberAndUnit, before[i].number + u'\u0001' + before[i].unit);
    auto byNumber = queue([](const Dose& dose) { return dose.number; });
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!kept[i])
            kept[i] = takeFrom(byNumber, before[i].number);
    qsizetype newDose = 0; // the doses the instruction asked for in the place of one, in order
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (kept[i])
            continue;
        if (!sentNumbers)
            sentNumbers = RowEditCheck::numberTokens(sent);
        while (newDose < after.size() &&
               (taken[newDose] || after[newDose].unit.isEmpty() || sentNumbers->contains(after[newDose].number)))
            ++newDose;
        if (newDose < after.size()) {
            taken[newDose] = true;
            kept[i] = &after[newDose];
        }
    }
    QStringList lost;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const Dose& dose = before[i];
        const Dose* counterpart = kept[i];
        if (!counterpart) { // gone whole: the dose, and its terms no longer written anywhere
            if (mayGoWhole(dose, sentLeft, instruction))
                continue;
            lost.append(sent.sliced(dose.start, dose.end - dose.start));
            for (const Term& term : dose.attached)
                if (!termsOfEdit().contains(term.key))
                    lost.append(sent.sliced(term.start, term.end - term.start));
            continue;
        }
        if (counterpart->unit != dose.unit && !asked.contains(counterpart->unit))
            lost.append(sent.sliced(dose.start, dose.end - dose.start));
        for (const Term& term : dose.attached) {
            const bool replacementAsked =
                std::any_of(counterpart->attached.cbegin(), counterpart->attached.cend(),
                            [&](const Term& t) { return t.kind() == term.kind() && asked.contains(t.key); });
            if (!counterpart->holds(term.key) && !asked.contains(term.key) && !replacementAsked)
                lost.append(sent.sliced(term.start, term.end - term.start));
        }
    }
    lost.removeDuplicates();
    return lost;
}

} // namespace vantrel
