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
        QRegularExpression expression(QStringLiteral("\\b(?:") + titles.join(QLatin1Char('|')) +
                                      QStringLiteral(")\\.?\\s+") + word + QStringLiteral("|\\b") + word +
                                      QStringLiteral("[ \\t]+") + word);
        expression.optimize();
        return expression;
    }();
    return nameShape.match(text).hasMatch();
}

} // namespace vantrel
