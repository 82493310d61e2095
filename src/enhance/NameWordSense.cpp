// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameWordSense.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

/// A surname that names a disease, a sign or a manoeuvre is the clinical word there, not the person.
bool eponymFollows(const QString& text, qsizetype end) {
    static const QRegularExpression eponym(
        QStringLiteral("\\G(?:['\u2019]s?)?\\s+(?:disease|syndrome|sign|test|reflex|palsy|phenomenon|manoeuvre|"
                       "maneuver|procedure|operation|fracture|ulcer|lymphoma|tumou?r|nodes?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return eponym.match(text, end).hasMatch();
}

bool isMonth(const QString& word) {
    static const QStringList months{QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
                                    QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
                                    QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
                                    QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    return months.contains(word.toLower());
}

/// A month said as a date: after a day ("3 May", "3rd of May"), before a year or an ordinal day ("May 2025",
/// "May 3rd"), or after a word that only times things ("in May", "since June", "mid-May"). A possessive is a
/// person's ("in May's absence").
bool saidAsMonth(const QString& text, qsizetype start, qsizetype end) {
    static const QRegularExpression before(
        QStringLiteral("(?:\\b\\d{1,2}(?:st|nd|rd|th)?(?:\\s+of)?\\s+|\\b(?:in|since|until|till|early|late|mid|"
                       "next|last|this|every|throughout)\\s+|\\bmid-)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression after(QStringLiteral("\\G\\s+(?:(?:19|20)\\d\\d\\b|\\d{1,2}(?:st|nd|rd|th)\\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression possessive(QStringLiteral("\\G['\u2019]"));
    if (possessive.match(text, end).hasMatch())
        return false;
    // A few words back are enough to see "3rd of " or "throughout ".
    const qsizetype from = std::max<qsizetype>(0, start - 16);
    return before.match(text.mid(from, start - from)).hasMatch() || after.match(text, end).hasMatch();
}

} // namespace

bool standsAsName(const QString& text, qsizetype start, qsizetype length) {
    if (length <= 0 || start < 0 || start + length > text.size() || !text.at(start).isUpper())
        return false;
    const qsizetype end = start + length;
    if (eponymFollows(text, end))
        return false;
    if (QStringView(text).first(start).endsWith(QLatin1String("non-"), Qt::CaseInsensitive))
        return false;
    return !(isMonth(text.mid(start, length)) && saidAsMonth(text, start, end));
}

} // namespace vantrel
