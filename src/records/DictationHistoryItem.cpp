// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/DictationHistoryItem.h"

#include "core/Json.h"

#include <QJsonArray>

namespace vantrel {

// Stores one dictation session as JSON and restores it. toJson() builds the required fields in one
// go and then adds the optional ones, while fromJson() fills a default item field by field; both
// lean on the nested records' own conversions. Nothing is caught here, so a decoding error in one
// version, the metrics or the patient fails the whole item.
QJsonObject DictationHistoryItem::toJson() const {
    QJsonArray versionArray;
    for (const TranscriptVersion& version : versions)
        versionArray.append(version.toJson());
    QJsonObject object{{QStringLiteral("id"), json::uuidText(id)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("transcriptText"), transcriptText},
                       {QStringLiteral("versions"), versionArray},
                       {QStringLiteral("createdAt"), json::referenceDate(createdAt)},
                       {QStringLiteral("updatedAt"), json::referenceDate(updatedAt)}};
    // An absent value gets no key at all, which fromJson() accepts and turns back into an absent
    // value.
    if (metrics)
        object.insert(QStringLiteral("metrics"), metrics->toJson());
    if (patient)
        object.insert(QStringLiteral("patient"), patient->toJson());
    json::putOptional(object, QStringLiteral("patientKey"), patientKey);
    return object;
}

DictationHistoryItem DictationHistoryItem::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("DictationHistoryItem"));
    DictationHistoryItem item;
    item.id = reader.uuid(QStringLiteral("id"));
    item.title = reader.string(QStringLiteral("title"));
    item.transcriptText = reader.string(QStringLiteral("transcriptText"));
    item.versions = reader.list<TranscriptVersion>(QStringLiteral("versions"), &TranscriptVersion::fromJson);
    item.createdAt = reader.referenceDate(QStringLiteral("createdAt"));
    item.updatedAt = reader.referenceDate(QStringLiteral("updatedAt"));
    if (const std::optional<json::ObjectReader> metrics = reader.optionalObject(QStringLiteral("metrics")))
        item.metrics = SessionMetrics::fromJson(metrics->raw());
    if (const std::optional<json::ObjectReader> patient = reader.optionalObject(QStringLiteral("patient")))
        item.patient = PatientIdentity::fromJson(patient->raw());
    // Taken as stored, not worked out again from the patient just read, so the two agree only as
    // far as they did when saved.
    item.patientKey = reader.optionalString(QStringLiteral("patientKey"));
    return item;
}

} // namespace vantrel
