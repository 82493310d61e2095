// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/NumberWords.h"

#include <QHash>
#include <QSet>

namespace vantrel {

namespace {

const QHash<QString, int>& units() {
    static const QHash<QString, int> values{{"zero", 0},     {"one", 1},        {"two", 2},       {"three", 3},
                                            {"four", 4},     {"five", 5},       {"six", 6},       {"seven", 7},
                                            {"eight", 8},    {"nine", 9},       {"ten", 10},      {"eleven", 11},
                                            {"twelve", 12},  {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},
                                            {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}};
    return values;
}

const QHash<QString, int>& tens() {
    static const QHash<QString, int> values{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                                            {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return values;
}

const QHash<QString, int>& ordinals() {
    static const QHash<QString, int> values{
        {"first", 1},      {"second", 2},       {"third", 3},       {"fourth", 4},      {"fifth", 5},
        {"sixth", 6},      {"seventh", 7},      {"eighth", 8},      {"ninth", 9},       {"tenth", 10},
        {"eleventh", 11},  {"twelfth", 12},     {"thirteenth", 13}, {"fourteenth", 14}, {"fifteenth", 15},
        {"sixteenth", 16}, {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19}, {"twentieth", 20},
        {"thirtieth", 30}};
    return values;
}

/// "21st", "2nd", "3rd", "4th": the value, else -1.
int digitOrdinal(const QString& word) {
    if (word.size() < 3 || !word.front().isDigit())
        return -1;
    const QString suffix = word.right(2);
    if (suffix != u"st" && suffix != u"nd" && suffix != u"rd" && suffix != u"th")
        return -1;
    bool ok = false;
    const int value = word.chopped(2).toInt(&ok);
    return ok ? value : -1;
}

/// Whether a number can start at `word`: a quick look before the parse.
bool startsANumber(const QString& word) {
    static const QSet<QString> starts = [] {
        QSet<QString> words{QStringLiteral("half")};
        for (const auto* table : {&units(), &tens(), &ordinals()})
            for (auto it = table->cbegin(); it != table->cend(); ++it)
                words.insert(it.key());
        return words;
    }();
    return word.front().isDigit() || starts.contains(word);
}

} // namespace

QString NumberWords::Number::canonical() const {
    return QString::number(value, 'g', 12) + (ordinal ? QStringLiteral("th") : QString());
}

std::optional<NumberWords::Number> NumberWords::at(const QString& text, const QList<LineWords::Word>& words,
                                                   qsizetype at) {
    if (!startsANumber(words.at(at).lower))
        return std::nullopt;
    if (const int value = digitOrdinal(words.at(at).lower); value >= 0)
        return Number{double(value), 1, true};
    if (words.at(at).lower == u"half")
        return Number{0.5, 1, false};
    enum class Last { none, unit, tens, scale };
    Last last = Last::none;
    double total = 0;
    double current = 0;
    qsizetype used = 0;
    bool ordinal = false;
    for (qsizetype i = at; i < words.size() && !ordinal; ++i) {
        if (i > at && LineWords::partedBetween(text, words.at(i - 1).end, words.at(i).start))
            break;
        const QString& word = words.at(i).lower;
        const bool afterScale = last == Last::scale;
        if (const auto unit = units().constFind(word); unit != units().constEnd()) {
            if (last == Last::unit || (last == Last::tens && *unit >= 10))
                break;
            current += *unit;
            last = Last::unit;
        } else if (const auto ten = tens().constFind(word); ten != tens().constEnd()) {
            if (last == Last::unit || last == Last::tens)
                break;
            current += *ten;
            last = Last::tens;
        } else if (const auto nth = ordinals().constFind(word); nth != ordinals().constEnd()) {
            if (last == Last::unit || (last == Last::tens && *nth >= 10))
                break;
            current += *nth;
            ordinal = true;
        } else if (word == u"hundred" && last != Last::none && last != Last::scale) {
            current *= 100;
            last = Last::scale;
        } else if (word == u"thousand" && last != Last::none) {
            total += current * 1000;
            current = 0;
            last = Last::scale;
        } else if (word == u"and" && afterScale && i + 1 < words.size() &&
                   (units().contains(words.at(i + 1).lower) || tens().contains(words.at(i + 1).lower))) {
            continue; // "two hundred and fifty"
        } else {
            break;
        }
        used = i - at + 1;
    }
    if (used == 0)
        return std::nullopt;
    return Number{total + current, used, ordinal};
}

QSet<QString> NumberWords::valuesIn(const QString& text) {
    const QList<LineWords::Word> words = LineWords::of(text);
    QSet<QString> values;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (const std::optional<Number> number = at(text, words, i)) {
            values.insert(QString::number(number->value, 'g', 12));
            i += number->length - 1;
        }
    }
    return values;
}

} // namespace vantrel
