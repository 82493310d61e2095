// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugNames.h"

#include "platform/TextBoundaries.h"
#include "platform/UnicodeText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vantrel::DrugNames {

namespace {

bool isPlainAscii(const QString& text) {
    // A CR LF pair is one user-perceived character, so it needs the full path.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

/// The user-perceived characters of `text`, each in its composed form so that equivalent spellings compare equal.
QStringList characters(const QString& text) {
    QStringList result;
    for (const auto& [start, end] : TextBoundaries::graphemes(text))
        result.append(UnicodeText::composed(QStringView(text).sliced(start, end - start)));
    return result;
}

/// Two-row Levenshtein with the outer loop over the longer sequence; stops once every cell of a row
/// exceeds `limit`.
template <class Sequence>
int distance(const Sequence& first, const Sequence& second, int limit) {
    const Sequence& longer = first.size() >= second.size() ? first : second;
    const Sequence& shorter = first.size() >= second.size() ? second : first;
    const int columns = int(shorter.size());
    // Drug names are short: their rows fit on the stack, and the corrector computes millions of them.
    constexpr int stackColumns = 64;
    std::array<int, stackColumns + 1> previousOnStack;
    std::array<int, stackColumns + 1> currentOnStack;
    std::vector<int> previousOnHeap;
    std::vector<int> currentOnHeap;
    int* previous = previousOnStack.data();
    int* current = currentOnStack.data();
    if (columns > stackColumns) {
        previousOnHeap.resize(columns + 1);
        currentOnHeap.resize(columns + 1);
        previous = previousOnHeap.data();
        current = currentOnHeap.data();
    }
    for (int j = 0; j <= columns; ++j)
        previous[j] = j;
    for (int i = 1; i <= int(longer.size()); ++i) {
        current[0] = i;
        int rowMinimum = i;
        for (int j = 1; j <= columns; ++j) {
            const int substitution = previous[j - 1] + (longer[i - 1] == shorter[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        if (rowMinimum > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return previous[columns];
}

int fullDistance(const QString& a, const QString& b, int limit) {
    if (isPlainAscii(a) && isPlainAscii(b))
        return distance(QStringView(a), QStringView(b), limit);
    return distance(characters(a), characters(b), limit);
}

void replaceAll(QString& text, const char* from, const char* to) {
    text.replace(QLatin1String(from), QLatin1String(to));
}

} // namespace

QString normalize(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QString lowered = UnicodeText::lowercase(text);
    lowered.replace(separators, QStringLiteral(" "));
    return lowered.trimmed();
}

QString phoneticKey(const QString& normalForm) {
    static const QRegularExpression softC(QStringLiteral("c(?=[eiy])"));
    static const QRegularExpression repeats(QStringLiteral("([a-z0-9])\\1+"));
    QString key = normalForm;
    key.remove(QLatin1Char(' '));
    replaceAll(key, "ph", "f");
    replaceAll(key, "gh", "g");
    replaceAll(key, "ck", "k");
    key.replace(softC, QStringLiteral("s"));
    replaceAll(key, "c", "k");
    replaceAll(key, "z", "s");
    replaceAll(key, "x", "ks");
    replaceAll(key, "q", "k");
    replaceAll(key, "w", "v");
    replaceAll(key, "y", "i");
    key.replace(repeats, QStringLiteral("\\1"));
    if (key.size() < 2)
        return key;
    QString result(key.front());
    for (qsizetype i = 1; i < key.size(); ++i) {
        if (!QStringView(u"aeiou").contains(key[i]))
            result.append(key[i]);
    }
    return result;
}

int levenshteinDistance(const QString& a, const QString& b) {
    return fullDistance(a, b, std::numeric_limits<int>::max() - 1);
}

int boundedDistance(const QString& a, const QString& b, int limit) { return fullDistance(a, b, limit); }

int characterCount(const QString& text) {
    if (isPlainAscii(text))
        return int(text.size());
    return int(TextBoundaries::graphemes(text).size());
}

double nameSimilarity(const QString& a, const QString& b) {
    const int longer = std::max(characterCount(a), characterCount(b));
    if (longer == 0)
        return 1.0;
    return 1.0 - double(levenshteinDistance(a, b)) / double(longer);
}

double combinedSimilarity(const QString& normalA, const QString& normalB) {
    const double spelling = nameSimilarity(normalA, normalB);
    const double phonetic = nameSimilarity(phoneticKey(normalA), phoneticKey(normalB));
    return std::max(spelling, 0.5 * spelling + 0.5 * phonetic);
}

std::optional<QString> leadingStrength(const std::optional<QString>& text) {
    static const QRegularExpression strength(
        QStringLiteral(R"(^[\s,.:;()\[\]-]*(\d+(?:\.\d+)?)\s*(milligrams?|mg|micrograms?|mcg|ug|grams?|g|units?|iu)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = strength.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    QString canonical;
    if (unit.startsWith(u"milligram") || unit == u"mg")
        canonical = QStringLiteral("mg");
    else if (unit.startsWith(u"microgram") || unit == u"mcg" || unit == u"ug")
        canonical = QStringLiteral("mcg");
    else if (unit.startsWith(u"gram") || unit == u"g")
        canonical = QStringLiteral("g");
    else
        canonical = QStringLiteral("units");
    return match.captured(1) + QLatin1Char(' ') + canonical;
}

} // namespace vantrel::DrugNames
