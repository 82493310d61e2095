// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SessionMetrics.h"

#include "core/Json.h"

namespace vantrel {

// Converts a session's measurements to and from a sparse JSON object in which a missing key means
// "not measured". Each field passes through an optional writer here and the optional reader of the
// same type in fromJson(), so a measured zero or false stays distinct from an absent value. The
// nested privacy record is the exception: it is handed to PrivacyMetrics, whose keys are all
// required. Key texts must agree between the two methods, because a mismatch raises no error and
// the value simply reads back as absent.
QJsonObject SessionMetrics::toJson() const {
    QJsonObject object;
    json::putOptional(object, QStringLiteral("osVersion"), osVersion);
    json::putOptional(object, QStringLiteral("deviceModel"), deviceModel);
    json::putOptional(object, QStringLiteral("thermalStateAtEnd"), thermalStateAtEnd);
    json::putOptional(object, QStringLiteral("audioRoute"), audioRoute);
    json::putOptional(object, QStringLiteral("modelLoadSeconds"), modelLoadSeconds);
    json::putOptional(object, QStringLiteral("aneEngaged"), speechProviderReady);
    json::putOptional(object, QStringLiteral("firstPartialLatencyMs"), firstPartialLatencyMs);
    json::putOptional(object, QStringLiteral("realtimeFactor"), realtimeFactor);
    json::putOptional(object, QStringLiteral("peakResidentBytes"), peakResidentBytes);
    json::putOptional(object, QStringLiteral("recordingDurationSeconds"), recordingDurationSeconds);
    json::putOptional(object, QStringLiteral("importedAudioSeconds"), importedAudioSeconds);
    json::putOptional(object, QStringLiteral("enhancementProviderId"), enhancementProviderId);
    json::putOptional(object, QStringLiteral("enhancementModelLabel"), enhancementModelLabel);
    json::putOptional(object, QStringLiteral("enhancementPromptId"), enhancementPromptId);
    json::putOptional(object, QStringLiteral("enhancementInputChars"), enhancementInputChars);
    json::putOptional(object, QStringLiteral("enhancementOutputChars"), enhancementOutputChars);
    json::putOptional(object, QStringLiteral("enhancementDurationSeconds"), enhancementDurationSeconds);
    json::putOptional(object, QStringLiteral("llmCallSeconds"), llmCallSeconds);
    // Inserted by hand because the value is a record with its own toJson(). Without a privacy
    // pre-pass record the key is left out, not written as an empty object, which fromJson() would
    // reject for its missing keys.
    if (privacyMetrics)
        object.insert(QStringLiteral("privacyMetrics"), privacyMetrics->toJson());
    json::putOptional(object, QStringLiteral("diarizationModelLoadSeconds"), diarizationModelLoadSeconds);
    json::putOptional(object, QStringLiteral("diarizationDurationSeconds"), diarizationDurationSeconds);
    json::putOptional(object, QStringLiteral("speakerCount"), speakerCount);
    return object;
}

// Starts from a record with all fields absent and fills in what the object holds, so an empty
// object is valid and records lacking newer keys still load. A present value of the wrong type
// throws and discards the whole record.
SessionMetrics SessionMetrics::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("SessionMetrics"));
    SessionMetrics metrics;
    metrics.osVersion = reader.optionalString(QStringLiteral("osVersion"));
    metrics.deviceModel = reader.optionalString(QStringLiteral("deviceModel"));
    // Taken as free text: a word outside the five listed for this field is kept as it stands, so
    // code that reads it must cope with others.
    metrics.thermalStateAtEnd = reader.optionalString(QStringLiteral("thermalStateAtEnd"));
    metrics.audioRoute = reader.optionalString(QStringLiteral("audioRoute"));
    metrics.modelLoadSeconds = reader.optionalNumber(QStringLiteral("modelLoadSeconds"));
    // The stored key differs from the field's name. Renaming it here or in toJson() would make the
    // value in saved records read as absent, without an error.
    metrics.speechProviderReady = reader.optionalBoolean(QStringLiteral("aneEngaged"));
    metrics.firstPartialLatencyMs = reader.optionalNumber(QStringLiteral("firstPartialLatencyMs"));
    metrics.realtimeFactor = reader.optionalNumber(QStringLiteral("realtimeFactor"));
    metrics.peakResidentBytes = reader.optionalInteger(QStringLiteral("peakResidentBytes"));
    metrics.recordingDurationSeconds = reader.optionalNumber(QStringLiteral("recordingDurationSeconds"));
    metrics.importedAudioSeconds = reader.optionalNumber(QStringLiteral("importedAudioSeconds"));
    metrics.enhancementProviderId = reader.optionalString(QStringLiteral("enhancementProviderId"));
    metrics.enhancementModelLabel = reader.optionalString(QStringLiteral("enhancementModelLabel"));
    metrics.enhancementPromptId = reader.optionalString(QStringLiteral("enhancementPromptId"));
    metrics.enhancementInputChars = reader.optionalInteger(QStringLiteral("enhancementInputChars"));
    metrics.enhancementOutputChars = reader.optionalInteger(QStringLiteral("enhancementOutputChars"));
    metrics.enhancementDurationSeconds = reader.optionalNumber(QStringLiteral("enhancementDurationSeconds"));
    metrics.llmCallSeconds = reader.optionalNumber(QStringLiteral("llmCallSeconds"));
    // A missing or null object leaves the field absent. A present one is decoded strictly, so a
    // single missing count inside it fails the whole session record, unlike a missing key at this
    // level.
    if (const std::optional<json::ObjectReader> privacy = reader.optionalObject(QStringLiteral("privacyMetrics")))
        metrics.privacyMetrics = PrivacyMetrics::fromJson(privacy->raw());
    metrics.diarizationModelLoadSeconds = reader.optionalNumber(QStringLiteral("diarizationModelLoadSeconds"));
    metrics.diarizationDurationSeconds = reader.optionalNumber(QStringLiteral("diarizationDurationSeconds"));
    metrics.speakerCount = reader.optionalInteger(QStringLiteral("speakerCount"));
    return metrics;
}

} // namespace vantrel
