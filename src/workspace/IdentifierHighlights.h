// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"

#include <QList>
#include <QString>

namespace vantrel {

/// Where the identifiers the privacy pre-pass found stand in the transcript, and the banner about them.
class IdentifierHighlights {
public:
    struct Range {
        qsizetype start = 0; ///< UTF-16 code units
        qsizetype length = 0;
        bool operator==(const Range&) const = default;
    };

    /**
     * Every occurrence of every span's text (case-sensitive), longer spans claiming first so that a name
     * inside a longer name is marked only where it stands alone; sorted by start. Touching ranges both count.
     */
    static QList<Range> claimedRanges(const QString& transcript, const QList<DetectedSpan>& spans);
    /// The distinct identifiers among `spans`, counted as the privacy pre-pass's map counts them (one per
    /// category and text, whatever its capitals, spacing or title): the same name found twice is one.
    static qsizetype distinctIdentifierCount(const QList<DetectedSpan>& spans);
    /// "3 PII entities redacted before cloud send — kept locally for display."
    static QString bannerText(qsizetype identifierCount);
};

} // namespace vantrel
