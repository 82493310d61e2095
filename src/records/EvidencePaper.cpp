// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EvidencePaper.h"

#include <QStringList>

namespace vantrel {

QString EvidencePaper::citation() const {
    QString shownTitle = title;
    if (shownTitle.endsWith(QLatin1Char('.')))
        shownTitle.chop(1);
    QStringList parts{authors, shownTitle, journal};
    if (year)
        parts.append(QString::number(*year));
    return parts.join(QStringLiteral(". ")) + QStringLiteral(". ") + url;
}

} // namespace vantrel
