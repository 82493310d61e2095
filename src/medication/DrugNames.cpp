// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugNames.h"

#include "platform/TextBoundaries.h"
#include "platform/UnicodeText.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vantrel::DrugNames {

namespace {

bool isPlainAscii(QStringView text) {
    // A CR LF pair is one user-perceived character, so it needs the full path.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

/// The user-perceived characters of `text`, each in its composed form so that equivalent spellings compare equal.
QStringList characters(QStringView text) {
    QStringList result;
    for (const auto& [start, end] : TextBoundaries::graphemes(text))
        result.append(UnicodeText::composed(text.sliced(start, end - start)));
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

/**
 * The distance of two texts whose shorter one has at most 64 units, one machine word per column of the table
 * (Myers' bit-parallel algorithm, in Hyyrö's form for whole texts): for the short names the corrector compares
 * in bulk it costs a few operations per unit of the longer text instead of one per cell.
 */
int bitParallelDistance(QStringView shorter, QStringView longer) {
    const int rows = int(shorter.size());
    if (rows == 0)
        return int(longer.size());
    // Units are plain ASCII: one mask per code. The table is kept clear between calls, so each call sets and
    // clears only its own letters rather than the whole table.
    thread_local std::array<quint64, 128> equal{};
    for (int i = 0; i < rows; ++i)
        equal[shorter[i].unicode()] |= quint64(1) << i;
    const quint64 last = quint64(1) << (rows - 1);
    quint64 positive = ~quint64(0);
    quint64 negative = 0;
    int distance = rows;
    for (const QChar c : longer) {
        const quint64 match = equal[c.unicode()];
        const quint64 vertical = match | negative;
        const quint64 horizontal = (((match & positive) + positive) ^ positive) | match;
        quint64 up = negative | ~(horizontal | positive);
        quint64 down = positive & horizontal;
        if (up & last)
            ++distance;
        else if (down & last)
            --distance;
        // The top row of the table counts up by one per column.
        up = (up << 1) | 1;
        down <<= 1;
        positive = down | ~(vertical | up);
        negative = up & vertical;
    }
    for (const QChar c : shorter)
        equal[c.unicode()] = 0;
    return distance;
}

int fullDistance(QStringView a, QStringView b, int limit) {
    if (isPlainAscii(a) && isPlainAscii(b)) {
        const QStringView shorter = a.size() <= b.size() ? a : b;
        const QStringView longer = a.size() <= b.size() ? b : a;
        if (shorter.size() <= 64)
            return bitParallelDistance(shorter, longer);
        return distance(shorter, longer, limit);
    }
    return distance(characters(a), characters(b), limit);
}

/// A key while it is built: keys are short, so the passes run on the stack.
using KeyBuffer = QVarLengthArray<char16_t, 128>;

/// `text` with every `from` pair replaced by `to`, left to right and without overlap, as QString::replace does.
void replacePair(KeyBuffer& text, char16_t first, char16_t second, char16_t to) {
    qsizetype kept = 0;
    for (qsizetype at = 0; at < text.size(); ++kept) {
        if (text[at] == first && at + 1 < text.size() && text[at + 1] == second) {
            text[kept] = to;
            at += 2;
        } else {
            text[kept] = text[at++];
        }
    }
    text.resize(kept);
}

bool isLetterOrDigit(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

bool isVowel(char16_t c) { return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u'; }

/// Whether a c before `c` sounds as an s.
bool softensC(char16_t c) { return c == u'e' || c == u'i' || c == u'y'; }

/// normalize() of plain ASCII, where lower-casing changes A–Z alone: one pass instead of the Unicode case
/// mapping and a regular expression, for the long dictations the corrector reads.
QString normalizedAscii(QStringView text) {
    QString normal(text.size(), Qt::Uninitialized);
    QChar* const written = normal.data();
    qsizetype size = 0;
    bool separated = false; // since the last letter or digit
    for (const QChar c : text) {
        char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit += u'a' - u'A';
        if (!isLetterOrDigit(unit)) {
            separated = true;
            continue;
        }
        if (separated && size > 0)
            written[size++] = u' ';
        written[size++] = unit;
        separated = false;
    }
    normal.truncate(size);
    return normal;
}

} // namespace

QString normalize(const QString& text) {
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return normalizedAscii(text);
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QString lowered = UnicodeText::lowercase(text);
    lowered.replace(separators, QStringLiteral(" "));
    return lowered.trimmed();
}

QString phoneticKey(QStringView normalForm) {
    // Each step is one pass over a short buffer: the corrector keys every window of a long dictation.
    KeyBuffer key;
    for (const QChar c : normalForm) {
        if (c != u' ')
            key.append(c.unicode());
    }
    replacePair(key, u'p', u'h', u'f');
    replacePair(key, u'g', u'h', u'g');
    replacePair(key, u'c', u'k', u'k');
    // A soft c reads the letter after it, which this pass never changes (only a c is rewritten).
    for (qsizetype at = 0; at + 1 < key.size(); ++at) {
        if (key[at] == u'c' && softensC(key[at + 1]))
            key[at] = u's';
    }
    // None of these letters is made by another: one pass spells them all, and a run of one letter or digit
    // counts once as it is written.
    KeyBuffer spelled;
    const auto write = [&spelled](char16_t c) {
        if (!(isLetterOrDigit(c) && !spelled.isEmpty() && spelled.back() == c))
            spelled.append(c);
    };
    for (const char16_t c : std::as_const(key)) {
        switch (c) {
        case u'c':
        case u'q':
            write(u'k');
            break;
        case u'z':
            write(u's');
            break;
        case u'x':
            write(u'k');
            write(u's');
            break;
        case u'w':
            write(u'v');
            break;
        case u'y':
            write(u'i');
            break;
        default:
            write(c);
        }
    }
    // Vowels count only first.
    qsizetype kept = std::min<qsizetype>(spelled.size(), 1);
    for (qsizetype at = 1; at < spelled.size(); ++at) {
        if (!isVowel(spelled[at]))
            spelled[kept++] = spelled[at];
    }
    return QStringView(spelled.constData(), kept).toString();
}

int levenshteinDistance(const QString& a, const QString& b) {
    return fullDistance(a, b, std::numeric_limits<int>::max() - 1);
}

int boundedDistance(QStringView a, QStringView b, int limit) { return fullDistance(a, b, limit); }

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
    return combined(spelling, nameSimilarity(phoneticKey(normalA), phoneticKey(normalB)));
}

std::optional<QString> leadingStrength(const std::optional<QString>& text) {
    static const QRegularExpression strength(
        QStringLiteral(
            R"(^[\s,.:;()\[\]-]*(\d+(?:\.\d+)?)\s*(milligrams?|mg|micrograms?|mcg|ug|grams?|g|units?|iu)\b)"),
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
