// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IdentifierHighlights.h"

#include "core/LiteralOccurrences.h"
#include "enhance/EntityMap.h"

namespace vantrel {

// Finds the detected identifiers in the transcript by their text alone, and counts and words them
// for the banner. Ranges and count can differ: one name said three times gives three ranges but
// one identifier.
QList<IdentifierHighlights::Range> IdentifierHighlights::claimedRanges(const QString& transcript,
                                                                       const QList<DetectedSpan>& spans) {
    QStringList texts;
    for (const DetectedSpan& span : spans)
        texts.append(span.text);
    // The helper returns indexes into texts, and claim() is given the texts in that order: "Anna
    // Berg" takes its place before "Berg" can.
    QStringList longestFirst;
    for (const qsizetype index : literals::longestFirst(texts))
        longestFirst.append(texts.at(index));
    QList<Range> claimed;
    for (const literals::Occurrence& occurrence : literals::claim(transcript, longestFirst))
        claimed.append({occurrence.start, occurrence.length});
    return claimed;
}

qsizetype IdentifierHighlights::distinctIdentifierCount(const QList<DetectedSpan>& spans) {
    EntityMap map;
    for (const DetectedSpan& span : spans)
        map.registerSpan(span.type, span.text);
    return map.entries().size();
}

// Only 1 takes the singular: 0 and 3 both read "entities".
QString IdentifierHighlights::bannerText(qsizetype identifierCount) {
    return QString::number(identifierCount) + QStringLiteral(" PII entit") +
           (identifierCount == 1 ? QStringLiteral("y") : QStringLiteral("ies")) +
           QStringLiteral(" redacted before cloud send \u2014 kept locally for display.");
}

} // namespace vantrel
