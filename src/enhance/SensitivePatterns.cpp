// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/SensitivePatterns.h"

#include <QRegularExpression>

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

QString datePattern() {
    const QString day = QStringLiteral("(?:0?[1-9]|[12][0-9]|3[01])");
    const QString month = QStringLiteral("(?:0?[1-9]|1[0-2])");
    const QString year = QStringLiteral("(?:19|20)\\d{2}");
    const QString monthName = QStringLiteral("(?:January|February|March|April|May|June|July|August|September|October|"
                                             "November|December|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)");
    const QStringList branches{
        // 12/03/1975, 1-3-1975
        QStringLiteral("\\b") + day + QStringLiteral("[/\\-]") + month + QStringLiteral("[/\\-]") + year +
            QStringLiteral("\\b"),
        // 12/03/75
        QStringLiteral("\\b") + day + QStringLiteral("/") + month + QStringLiteral("/\\d{2}\\b"),
        // 1975-03-12
        QStringLiteral("\\b") + year + QStringLiteral("-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12][0-9]|3[01])\\b"),
        // March 5, 1990
        QStringLiteral("\\b") + monthName + QStringLiteral("\\s+") + day + QStringLiteral(",?\\s+") + year +
            QStringLiteral("\\b"),
        // 5 March 1990
        QStringLiteral("\\b") + day + QStringLiteral("\\s+") + monthName + QStringLiteral("\\s+") + year +
            QStringLiteral("\\b"),
    };
    return branches.join(QLatin1Char('|'));
}

const std::array<Pattern, 4>& patterns() {
    static const std::array<Pattern, 4> all{{
        {SpanCategory::email, compiled(QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"))},
        {SpanCategory::phoneNumber,
         compiled(QStringLiteral(
             // +61 412 345 678 and +61 2 9876 5432
             "\\+61[\\s-]?4\\d{2}[\\s-]?\\d{3}[\\s-]?\\d{3}\\b|\\+61[\\s-]?\\d[\\s-]?\\d{4}[\\s-]?\\d{4}\\b|"
             // 0412 345 678, 0412-345-678
             "\\b04\\d{2}[\\s-]?\\d{3}[\\s-]?\\d{3}\\b|"
             // (02) 9876 5432, 02 9876 5432, 61 2 …, and any +<country> number
             "(?:\\+?61[\\s-]?)?(?:\\(0\\d\\)|0\\d)[\\s-]?\\d{3,4}[\\s-]?\\d{3,4}\\b|\\+\\d{1,3}[\\s-]?\\d{6,14}\\b|"
             // 021-555-012: nine digits, grouped (unspaced they are any reference number)
             "\\b0\\d{2}[\\s-]\\d{3}[\\s-]\\d{3}\\b|"
             // 9876 5432: a local number without its area code; never a span of years (19xx, 20xx)
             "\\b[3-9]\\d{3}[\\s-]\\d{4}\\b"))},
        {SpanCategory::dateOfBirth, compiled(datePattern())},
        {SpanCategory::medicareOrSSN,
         compiled(QStringLiteral("\\b\\d{4}[\\s-]?\\d{5}[\\s-]?\\d(?:[\\s-]?\\d)?\\b|\\b\\d{3}-\\d{2}-\\d{4}\\b"))},
    }};
    return all;
}

void appendMatches(const Pattern& pattern, const QString& text, QList<DetectedSpan>& spans) {
    for (auto it = pattern.expression.globalMatch(text); it.hasNext();)
        spans.append(DetectedSpan{pattern.category, it.next().captured(0), std::nullopt});
}

} // namespace

QList<DetectedSpan> detectSensitivePatterns(const QString& text) {
    QList<DetectedSpan> spans;
    for (const Pattern& pattern : patterns())
        appendMatches(pattern, text, spans);
    return spans;
}

} // namespace vantrel
