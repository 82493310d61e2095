// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IdentifierHighlights.h"

#include <algorithm>

namespace vantrel {

namespace {

bool overlaps(const IdentifierHighlights::Range& a, qsizetype start, qsizetype length) {
    return start < a.start + a.length && a.start < start + length;
}

} // namespace

QList<IdentifierHighlights::Range> IdentifierHighlights::claimedRanges(const QString& transcript,
                                                                       const QList<DetectedSpan>& spans) {
    QList<DetectedSpan> ordered = spans;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const DetectedSpan& a, const DetectedSpan& b) { return a.text.size() > b.text.size(); });
    QList<Range> claimed;
    for (const DetectedSpan& span : ordered) {
        if (span.text.isEmpty())
            continue;
        for (qsizetype at = transcript.indexOf(span.text); at >= 0;
             at = transcript.indexOf(span.text, at + span.text.size())) {
            const bool taken = std::any_of(claimed.begin(), claimed.end(),
                                           [&](const Range& r) { return overlaps(r, at, span.text.size()); });
            if (!taken)
                claimed.append({at, span.text.size()});
        }
    }
    std::sort(claimed.begin(), claimed.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    return claimed;
}

QString IdentifierHighlights::bannerText(qsizetype spanCount) {
    return QString::number(spanCount) + QStringLiteral(" PII entit") +
           (spanCount == 1 ? QStringLiteral("y") : QStringLiteral("ies")) +
           QStringLiteral(" redacted before cloud send \u2014 kept locally for display.");
}

} // namespace vantrel
