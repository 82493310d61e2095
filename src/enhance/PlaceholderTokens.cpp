// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/PlaceholderTokens.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel {

// Maps identifier categories to placeholder tags and finds placeholders in text, however loosely
// they are written. placeholderTokens() builds one regular expression from the tags
// placeholderTag() gives, then rewrites each match to a single form: "person 2" and "[Person-2]"
// both come out as "[PERSON_2]". Start and length still refer to the stretch as it stands in the
// text.
QString placeholderTag(SpanCategory category) {
    switch (category) {
    case SpanCategory::personName:
        return QStringLiteral("PERSON");
    case SpanCategory::dateOfBirth:
        return QStringLiteral("DOB");
    case SpanCategory::address:
        return QStringLiteral("ADDRESS");
    case SpanCategory::phoneNumber:
        return QStringLiteral("PHONE");
    case SpanCategory::email:
        return QStringLiteral("EMAIL");
    case SpanCategory::medicareOrSSN:
        return QStringLiteral("ID");
    case SpanCategory::medicalRecordNumber:
        return QStringLiteral("MRN");
    case SpanCategory::drugName:
        return QStringLiteral("DRUG");
    }
    // A new category needs its case above first: reaching this point is undefined behaviour in a
    // release build.
    Q_UNREACHABLE();
    return {};
}

QList<PlaceholderToken> placeholderTokens(const QString& text) {
    // Groups: 1 tag and 2 number in brackets; 3 tag, 4 separator and 5 number bare.
    static const QRegularExpression shape = [] {
        QStringList tags;
        // drugName is left out, so "[DRUG_1]" yields no token.
        for (const SpanCategory category :
             {SpanCategory::personName, SpanCategory::dateOfBirth, SpanCategory::address, SpanCategory::phoneNumber,
              SpanCategory::email, SpanCategory::medicareOrSSN, SpanCategory::medicalRecordNumber})
            tags.append(placeholderTag(category));
        const QString tag = QStringLiteral("(") + tags.join(QLatin1Char('|')) + QStringLiteral(")");
        const QString dash = QStringLiteral("[_\\-\u2010\u2011\u2013]");
        // Both lookaheads are needed for a bare number. In "ID 12.5" the second rejects "12"
        // before ".5"; the engine then backtracks to "1", which the first rejects because "2"
        // follows.
        QRegularExpression expression(QStringLiteral("\\[\\s*") + tag + QStringLiteral("\\s*") + dash +
                                          QStringLiteral("?\\s*(\\p{Nd}+)\\s*\\]|\\b") + tag + QStringLiteral("(") +
                                          dash + QStringLiteral("| +)?(\\p{Nd}+)(?![\\p{L}\\p{N}_])(?![.,/:]\\p{Nd})"),
                                      QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    QList<PlaceholderToken> tokens;
    for (auto it = shape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match starts at -1, which tells the two alternatives
        // apart.
        const bool bracketed = match.capturedStart(1) >= 0;
        const QString tag = match.captured(bracketed ? 1 : 3);
        // Digits of any script ("[PERSON_\u0661]") read as their value.
        QString number;
        // Digits are converted one by one, so leading zeros stay: "ID 01" gives "[ID_01]", not
        // "[ID_1]".
        for (const QChar digit : match.captured(bracketed ? 2 : 5))
            number += QChar(u'0' + digit.digitValue());
        const bool plain = bracketed || match.captured(4) == QLatin1String("_") || tag == tag.toUpper();
        tokens.append({match.capturedStart(), match.capturedLength(),
                       QLatin1Char('[') + tag.toUpper() + QLatin1Char('_') + number + QLatin1Char(']'), plain});
    }
    return tokens;
}

} // namespace vantrel
