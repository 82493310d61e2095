// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PatientIdentity.h"
#include "records/SessionMetrics.h"
#include "records/TranscriptVersion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// One saved session of the dictation history.
struct DictationHistoryItem {
    QUuid id;
    QString title;
    QString transcriptText;
    QList<TranscriptVersion> versions; ///< in the session's order
    QDateTime createdAt;               ///< when the item first entered the history
    QDateTime updatedAt;               ///< when it was last stored
    std::optional<SessionMetrics> metrics;
    std::optional<PatientIdentity> patient;
    std::optional<QString> patientKey; ///< the patient's matching key, computed when the item is built

    bool operator==(const DictationHistoryItem&) const = default;

    /// Dates as seconds since 2001-01-01 UTC; "metrics", "patient", "patientKey" left out when absent.
    QJsonObject toJson() const;
    /**
     * Strict: "id", "title", "transcriptText", "versions", "createdAt", "updatedAt" required; the optional keys
     * may be missing or null. Throws json::DecodeError, which fails the whole containing array.
     */
    static DictationHistoryItem fromJson(const QJsonValue& value);
};

} // namespace vantrel
