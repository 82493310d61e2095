// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IdentifierHighlights.h"

#include "core/LiteralOccurrences.h"

namespace vantrel {

QList<IdentifierHighlights::Range> IdentifierHighlights::claimedRanges(const QString& transcript,
                                                                       const QList<DetectedSpan>& spans) {
    QStringList texts;
    for (const DetectedSpan& span : spans)
        texts.append(span.text);
    QStringList longestFirst;
    for (const qsizetype index : literals::longestFirst(texts))
        longestFirst.append(texts.at(index));
    QList<Range> claimed;
    for (const literals::Occurrence& occurrence : literals::claim(transcript, longestFirst))
        claimed.append({occurrence.start, occurrence.length});
    return claimed;
}

QString IdentifierHighlights::bannerText(qsizetype spanCount) {
    return QString::number(spanCount) + QStringLiteral(" PII entit") +
           (spanCount == 1 ? QStringLiteral("y") : QStringLiteral("ies")) +
           QStringLiteral(" redacted before cloud send \u2014 kept locally for display.");
}

} // namespace vantrel
