// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PrivacyMetrics.h"

#include "core/Json.h"

namespace vantrel {

// Converts the measurements of one privacy pre-pass to a flat JSON object and back. Both
// directions spell the same seven keys, so a key changed in one must change in the other.
QJsonObject PrivacyMetrics::toJson() const {
    return {
        {QStringLiteral("totalSeconds"), totalSeconds},     {QStringLiteral("fmSeconds"), fmSeconds},
        {QStringLiteral("fmChunkCount"), fmChunkCount},     {QStringLiteral("fmRanSuccessfully"), fmRanSuccessfully},
        {QStringLiteral("regexSpanCount"), regexSpanCount}, {QStringLiteral("entityCount"), entityCount},
        {QStringLiteral("drugSpanCount"), drugSpanCount}};
}

// Reads each field by key, so the order of keys in the stored object does not matter. One missing
// or mistyped value throws, and the caller never gets a half-filled record.
PrivacyMetrics PrivacyMetrics::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("PrivacyMetrics"));
    PrivacyMetrics metrics;
    metrics.totalSeconds = reader.number(QStringLiteral("totalSeconds"));
    metrics.fmSeconds = reader.number(QStringLiteral("fmSeconds"));
    metrics.fmChunkCount = reader.integer(QStringLiteral("fmChunkCount"));
    metrics.fmRanSuccessfully = reader.boolean(QStringLiteral("fmRanSuccessfully"));
    metrics.regexSpanCount = reader.integer(QStringLiteral("regexSpanCount"));
    metrics.entityCount = reader.integer(QStringLiteral("entityCount"));
    metrics.drugSpanCount = reader.integer(QStringLiteral("drugSpanCount"));
    return metrics;
}

} // namespace vantrel
