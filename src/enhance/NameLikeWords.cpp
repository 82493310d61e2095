// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameLikeWords.h"

#include "records/PersonalTitles.h"

#include <QRegularExpression>

namespace vantrel {

bool holdsNameLikeWords(const QString& text) {
    static const QRegularExpression nameShape = [] {
        // A capitalised word: "Lee", "O'Brien", "McAdam", "Osei-Lindqvist"; never all capitals ("ECG").
        const QString word = QStringLiteral("\\p{Lu}(?:['\u2019]\\p{Lu})?\\p{Ll}[\\p{L}'\u2019\\-]*");
        QStringList titles; // as written before a name: "Dr", "Mrs"
        for (const QString& title : personalTitles())
            titles.append(title.left(1).toUpper() + title.mid(1));
        // Said of a relative or carer, one given name is the whole name: "his wife Maria", "her son, Tom".
        const QString relations = QStringLiteral(
            "wife|husband|partner|spouse|fianc\u00e9e?|son|daughter|child|mother|father|mum|mom|dad|brother|sister|"
            "sibling|grandson|granddaughter|grandmother|grandfather|grandma|grandpa|aunt|uncle|niece|nephew|cousin|"
            "carer|caregiver|guardian|friend|neighbou?r|stepson|stepdaughter|stepmother|stepfather");
        QRegularExpression expression(QStringLiteral("\\b(?:") + titles.join(QLatin1Char('|')) +
                                      QStringLiteral(")\\.?\\s+") + word + QStringLiteral("|\\b") + word +
                                      QStringLiteral("[ \\t]+") + word + QStringLiteral("|\\b(?i:") + relations +
                                      QStringLiteral("),?[ \\t]+") + word);
        expression.optimize();
        return expression;
    }();
    return nameShape.match(text).hasMatch();
}

} // namespace vantrel
