// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EvidencePaper.h"

#include <QStringList>

namespace vantrel {

// Formats a paper as one line of citation text and decides whether its address may be opened as a
// web page.
QString EvidencePaper::citation() const {
    QString shownTitle = title;
    if (shownTitle.endsWith(QLatin1Char('.')))
        shownTitle.chop(1);
    QStringList parts{authors, shownTitle, journal};
    if (year)
        parts.append(QString::number(*year));
    return parts.join(QStringLiteral(". ")) + QStringLiteral(". ") + url;
}

std::optional<QUrl> EvidencePaper::pageUrl() const {
    const QUrl page(url, QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return page;
}

} // namespace vantrel
