// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>

namespace vantrel {

/// Timings and counts of the privacy pre-pass of one enhance; saved inside the session metrics.
struct PrivacyMetrics {
    double totalSeconds = 0; ///< the whole pre-pass
    double fmSeconds = 0;    ///< the on-device model's analysis
    qint64 fmChunkCount = 0; ///< chunks given to that analysis
    bool fmRanSuccessfully = false;
    qint64 regexSpanCount = 0; ///< spans found by the regular expressions
    qint64 entityCount = 0;    ///< entities replaced by placeholders
    qint64 drugSpanCount = 0;  ///< drug names corrected

    bool operator==(const PrivacyMetrics&) const = default;

    QJsonObject toJson() const;
    /// All seven keys required; throws json::DecodeError.
    static PrivacyMetrics fromJson(const QJsonValue& value);
};

} // namespace vantrel
