// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PrivacyMetrics.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantrel {

/// Measurements of one dictation session, saved with its history item. What was never measured is absent.
struct SessionMetrics {
    std::optional<QString> osVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> thermalStateAtEnd; ///< "nominal", "fair", "serious", "critical" or "unknown"
    std::optional<QString> audioRoute;        ///< the default input device's name when the record was made
    std::optional<double> modelLoadSeconds;
    std::optional<bool> speechProviderReady; ///< the speech provider became ready (stored as "aneEngaged")
    std::optional<double> firstPartialLatencyMs;
    std::optional<double> realtimeFactor;
    std::optional<qint64> peakResidentBytes;
    std::optional<double> recordingDurationSeconds; ///< for an imported file, the time its transcription took
    std::optional<QString> enhancementProviderId;
    std::optional<QString> enhancementModelLabel;
    std::optional<QString> enhancementPromptId;
    std::optional<qint64> enhancementInputChars;
    std::optional<qint64> enhancementOutputChars;
    std::optional<double> enhancementDurationSeconds;
    std::optional<double> llmCallSeconds;
    std::optional<PrivacyMetrics> privacyMetrics;
    std::optional<double> diarizationModelLoadSeconds;
    std::optional<double> diarizationDurationSeconds;
    std::optional<qint64> speakerCount;
    std::optional<double> importedAudioSeconds; ///< an imported file's audio length; none for a recording

    bool operator==(const SessionMetrics&) const = default;

    /// Only present fields are written; an all-absent record is an empty object.
    QJsonObject toJson() const;
    /// Every key optional (missing or null is absent); a wrong type fails. Throws json::DecodeError.
    static SessionMetrics fromJson(const QJsonValue& value);
};

} // namespace vantrel
