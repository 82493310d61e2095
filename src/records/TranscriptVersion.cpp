// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/TranscriptVersion.h"

#include "core/Hashing.h"
#include "core/Json.h"

#include <algorithm>

namespace vantrel {

// Stores a note version as JSON, restores it, hashes it and finds it in a list by id. A field
// added to the struct has to be carried through toJson, fromJson and qHash alike.
QJsonObject TranscriptVersion::toJson() const {
    QJsonObject object{{QStringLiteral("id"), json::uuidText(id)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("createdAt"), json::referenceDate(createdAt)}};
    json::putOptional(object, QStringLiteral("modelId"), modelId);
    json::putOptional(object, QStringLiteral("kind"), kind);
    return object;
}

TranscriptVersion TranscriptVersion::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("TranscriptVersion"));
    // Filled by position in the struct's declaration order, so modelId comes before createdAt
    // although toJson adds it later; key order in the JSON plays no part.
    return {reader.uuid(QStringLiteral("id")),
            reader.string(QStringLiteral("title")),
            reader.string(QStringLiteral("body")),
            reader.optionalString(QStringLiteral("modelId")),
            reader.referenceDate(QStringLiteral("createdAt")),
            reader.optionalString(QStringLiteral("kind"))};
}

size_t qHash(const TranscriptVersion& version, size_t seed) {
    // Each step feeds its result into the next as the seed. The fields are those equality
    // compares, so equal versions hash alike.
    seed = qHashMulti(seed, version.id, version.title, version.body);
    seed = qHashOptional(version.modelId, seed);
    seed = qHashMulti(seed, version.createdAt);
    return qHashOptional(version.kind, seed);
}

qsizetype versionIndex(const QList<TranscriptVersion>& versions, const QUuid& id) {
    const auto found = std::find_if(versions.cbegin(), versions.cend(),
                                    [&](const TranscriptVersion& version) { return version.id == id; });
    // The iterator distance is the index: a match on the second version gives 1.
    return found == versions.cend() ? -1 : found - versions.cbegin();
}

} // namespace vantrel
