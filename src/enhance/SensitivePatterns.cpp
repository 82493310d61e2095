// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/SensitivePatterns.h"

#include "enhance/DatePattern.h"
#include "enhance/MedicareNumbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

struct Pattern {
    SpanCategory category;
    QRegularExpression expression;
};

QRegularExpression compiled(const QString& pattern) {
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    expression.optimize(); // compile now, so that threads matching later only read it
    return expression;
}

QString phonePattern() {
    const QString gap = QStringLiteral("[\\s.\\-]?"); // a space, a dot, a hyphen or nothing between groups
    const QStringList branches{
        // +61 412 345 678, +61 (0)412 345 678, +61 2 9876 5432, +61.2.9876.5432
        QStringLiteral("\\+61") + gap + QStringLiteral("(?:\\(0\\)") + gap + QStringLiteral(")?(?:4\\d{2}") + gap +
            QStringLiteral("\\d{3}") + gap + QStringLiteral("\\d{3}|\\d") + gap + QStringLiteral("\\d{4}") + gap +
            QStringLiteral("\\d{4})\\b"),
        // 0412 345 678, 0412.345.678, 0412345678, (0412) 345 678
        QStringLiteral("(?<!\\d)(?:04\\d{2}|\\(04\\d{2}\\))") + gap + QStringLiteral("\\d{3}") + gap +
            QStringLiteral("\\d{3}\\b"),
        // (02) 9876 5432, (02)98765432, 02.9876.5432, 61 2 …
        QStringLiteral("(?:\\+?61") + gap + QStringLiteral(")?(?:\\(0\\d\\)|(?<!\\d)0\\d)") + gap +
            QStringLiteral("\\d{3,4}") + gap + QStringLiteral("\\d{3,4}\\b"),
        // any +<country> number, with the (0) some write before the area code: +44 (0)20 7946 0958
        QStringLiteral("\\+\\d{1,3}") + gap + QStringLiteral("(?:\\(0\\)") + gap +
            QStringLiteral(")?\\d{2,5}(?:[\\s.\\-]?\\d{2,5}){1,4}\\b|\\+\\d{1,3}[\\s-]?\\d{6,14}\\b"),
        // 021-555-012: nine digits, grouped (unspaced they are any reference number)
        QStringLiteral("\\b0\\d{2}[\\s.\\-]\\d{3}[\\s.\\-]\\d{3}\\b"),
        // (04) 60263 707, (02) 9876-5432: an area code in brackets, then eight digits however grouped
        QStringLiteral("\\(0\\d\\)\\s?\\d(?:[\\s.\\-]?\\d){7}\\b"),
        // 9876 5432, 44166727: a local number without its area code; never a span of years (19xx, 20xx), never a
        // decimal, never a range of round numbers or of counted things ("3000-4000 steps")
        QStringLiteral(
            "\\b(?![3-9]\\d00-\\d{2}00\\b)[3-9]\\d{3}[\\s-]?\\d{4}\\b(?![.,]\\d)(?!\\s*(?:steps|mg|mcg|mL|ml|units|"
            "IU|kcal|kJ|calories|m|km|metres|meters|g|kg|cells|copies)\\b)"),
    };
    return branches.join(QLatin1Char('|'));
}

/// A Department of Veterans' Affairs file number: a state's letter, the war or service code, the digits and a
/// segment letter: "NX139542", "VSM12345", "QX123456B".
QString veteransFilePattern() { return QStringLiteral("\\b[NVQSWT][A-Z]{1,3}\\d{5,6}[A-Z]?\\b"); }

/// An Individual Healthcare Identifier: sixteen digits from 800360, in fours or not.
QString healthcareIdentifierPattern() { return QStringLiteral("\\b8003[\\s-]?60\\d{2}(?:[\\s-]?\\d{4}){2}\\b"); }

/// A record number said after its label ("UR 123456", "MRN: A1234567", "hospital number 0012-3456"): the
/// number alone is the identifier, the label stays readable.
QString recordNumberPattern() {
    return QStringLiteral(
        "(?:\\b(?:UR|URN|MRN|UMRN)(?:\\s*(?:number|no\\.?|num|#))?|\\b(?:hospital|hosp\\.?|medical\\s+record|"
        "unit\\s+record|record|patient|chart|case)\\s*(?:number|no\\.?|num|#|ID))\\s*(?::|#|-|is)?\\s*"
        "(?<id>(?:[A-Z]{1,3}-?)?\\d{3,}(?:[.\\-/ ]\\d{2,}){0,3})\\b");
}

const std::array<Pattern, 5>& patterns() {
    static const std::array<Pattern, 5> all{{
        {SpanCategory::email, compiled(QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"))},
        {SpanCategory::phoneNumber, compiled(phonePattern())},
        {SpanCategory::dateOfBirth, compiled(datePattern())},
        {SpanCategory::medicareOrSSN,
         compiled(healthcareIdentifierPattern() + QLatin1Char('|') + veteransFilePattern() +
                  QStringLiteral("|\\b\\d{4}[\\s-]?\\d{5}[\\s-]?\\d(?:[\\s-]?\\d)?\\b|\\b\\d{3}-\\d{2}-\\d{4}\\b"))},
        {SpanCategory::medicalRecordNumber, compiled(recordNumberPattern())},
    }};
    return all;
}

/// The matches of `pattern` with where each starts: the "id" group where the pattern names one, else the whole.
QList<NumberAt> matchesOf(const Pattern& pattern, const QString& text) {
    const bool labelled = pattern.expression.namedCaptureGroups().contains(QStringLiteral("id"));
    QList<NumberAt> matches;
    for (auto it = pattern.expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (labelled)
            matches.append({match.capturedStart(u"id"), match.captured(u"id")});
        else
            matches.append({match.capturedStart(), match.captured()});
    }
    return matches;
}

/// The card layouts, and the card numbers of any other grouping that none of them covers, in text order.
QList<NumberAt> withOtherCardGroupings(QList<NumberAt> matches, const QString& text) {
    for (const NumberAt& number : medicareNumbers(text)) {
        const qsizetype end = number.start + number.text.size();
        const bool covered = std::any_of(matches.cbegin(), matches.cend(), [&](const NumberAt& match) {
            return match.start < end && number.start < match.start + match.text.size();
        });
        if (!covered)
            matches.append(number);
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const NumberAt& a, const NumberAt& b) { return a.start < b.start; });
    return matches;
}

} // namespace

QList<DetectedSpan> detectSensitivePatterns(const QString& text) {
    QList<DetectedSpan> spans;
    for (const Pattern& pattern : patterns()) {
        QList<NumberAt> matches = matchesOf(pattern, text);
        if (pattern.category == SpanCategory::medicareOrSSN)
            matches = withOtherCardGroupings(std::move(matches), text);
        for (const NumberAt& match : matches)
            spans.append(DetectedSpan{pattern.category, match.text, std::nullopt});
    }
    return spans;
}

} // namespace vantrel
