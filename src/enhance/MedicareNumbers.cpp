// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/MedicareNumbers.h"

#include <QRegularExpression>

#include <array>

namespace vantrel {

namespace {

// Finds card numbers in free text even when their digits are split into groups. The text is first
// cut into runs of digits, then from each possible first run up to mostGroups neighbours are glued
// together and tested with the checksum. The longest passing run that stands clear of its
// surroundings is reported as the text writes it, separators included.
constexpr qsizetype mostGroups = 4;

struct Group {
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QChar(0x00A0);
}

} // namespace

bool isMedicareNumber(const QString& digits) {
    static constexpr std::array<int, 8> weights{1, 3, 7, 9, 1, 3, 7, 9};
    // The length test comes first, so an empty string never reaches at(0).
    if ((digits.size() != 10 && digits.size() != 11) || digits.at(0).digitValue() < 2 || digits.at(0).digitValue() > 6)
        return false;
    int sum = 0;
    for (qsizetype index = 0; index < 8; ++index)
        sum += digits.at(index).digitValue() * weights.at(size_t(index));
    // For 2123456701 the weighted sum is 2+3+14+27+4+15+42+63 = 170, and 170 % 10 = 0 equals the
    // ninth digit. Digits after the ninth are not checked.
    return sum % 10 == digits.at(8).digitValue();
}

QList<NumberAt> medicareNumbers(const QString& text) {
    static const QRegularExpression digitRun(QStringLiteral("\\d+"));
    QList<Group> groups;
    for (auto it = digitRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        groups.append({match.capturedStart(), match.capturedEnd()});
    }
    const auto joined = [&](qsizetype left, qsizetype right) {
        return groups.at(right).start - groups.at(left).end == 1 && isSeparator(text.at(groups.at(left).end));
    };
    // A number stands alone: no letter against it, and no dot, comma or hyphen joining it to more digits (a
    // decimal, a range, a longer reference).
    const auto clinging = [&](qsizetype at, qsizetype beyond) {
        // The edge of the text counts as a clear boundary.
        if (at < 0 || at >= text.size())
            return false;
        const QChar c = text.at(at);
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            return true;
        const bool joiner = c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('-');
        return joiner && beyond >= 0 && beyond < text.size() && text.at(beyond).isDigit();
    };
    QList<NumberAt> found;
    for (qsizetype first = 0; first < groups.size();) {
        const qsizetype start = groups.at(first).start;
        QString digits;
        qsizetype matchedLast = -1;
        for (qsizetype last = first; last < groups.size() && last - first < mostGroups; ++last) {
            if (last > first && !joined(last - 1, last))
                break;
            digits += text.mid(groups.at(last).start, groups.at(last).end - groups.at(last).start);
            if (digits.size() > 11)
                break;
            const qsizetype end = groups.at(last).end;
            // The loop goes on after a match, so "2123456701 2" first matches with ten digits and
            // then grows to eleven.
            if (isMedicareNumber(digits) && !clinging(end, end + 1))
                matchedLast = last;
        }
        if (matchedLast < 0 || clinging(start - 1, start - 2)) {
            // Moves on by one group, since a number may still begin at the next one.
            ++first;
            continue;
        }
        found.append({start, text.mid(start, groups.at(matchedLast).end - start)});
        // Resuming after the matched groups keeps the results from overlapping.
        first = matchedLast + 1;
    }
    return found;
}

} // namespace vantrel
