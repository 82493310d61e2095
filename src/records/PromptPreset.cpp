// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PromptPreset.h"

#include "core/Hashing.h"
#include "core/Json.h"

#include <QJsonArray>

namespace vantrel {

// Converts prompt presets to and from their stored JSON, singly or as a whole library, and hashes
// them for Qt containers. The five required fields are written unconditionally, while the optional
// ones go through json::putOptional() and come back through the matching optional readers. The
// list functions are built on the single-preset ones, so a new field needs adding to toJson(),
// fromJson() and qHash().
QJsonObject PromptPreset::toJson() const {
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
                       {QStringLiteral("isDefault"), isDefault}};
    json::putOptional(object, QStringLiteral("description"), description);
    json::putOptional(object, QStringLiteral("allowsChunking"), allowsChunking);
    json::putOptional(object, QStringLiteral("providerId"), providerId);
    json::putOptional(object, QStringLiteral("modelId"), modelId);
    json::putOptional(object, QStringLiteral("source"), source);
    json::putOptional(object, QStringLiteral("galleryId"), galleryId);
    json::putOptional(object, QStringLiteral("galleryVersion"), galleryVersion);
    return object;
}

PromptPreset PromptPreset::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("PromptPreset"));
    PromptPreset preset;
    preset.id = reader.string(QStringLiteral("id"));
    preset.title = reader.string(QStringLiteral("title"));
    preset.body = reader.string(QStringLiteral("body"));
    preset.description = reader.optionalString(QStringLiteral("description"));
    preset.tags = reader.stringList(QStringLiteral("tags"));
    preset.isDefault = reader.boolean(QStringLiteral("isDefault"));
    preset.allowsChunking = reader.optionalBoolean(QStringLiteral("allowsChunking"));
    preset.providerId = reader.optionalString(QStringLiteral("providerId"));
    preset.modelId = reader.optionalString(QStringLiteral("modelId"));
    preset.source = reader.optionalString(QStringLiteral("source"));
    preset.galleryId = reader.optionalString(QStringLiteral("galleryId"));
    preset.galleryVersion = reader.optionalInteger(QStringLiteral("galleryVersion"));
    return preset;
}

// Checks the array shape first, then decodes the elements one by one through fromJson().
std::optional<QList<PromptPreset>> PromptPreset::listFromJson(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    // json::decode() turns a DecodeError thrown for an element into a failed result, so one bad
    // preset rejects the whole list and no shortened library is returned.
    const Result<QList<PromptPreset>> presets = json::decode<QList<PromptPreset>>(
        [&] { return json::readArray<PromptPreset>(document.array(), &PromptPreset::fromJson); });
    if (!presets)
        return std::nullopt;
    return presets.value();
}

// Keeps the order of the presets; an empty list becomes an empty array, which listFromJson()
// accepts as a library without presets.
QJsonDocument PromptPreset::listToJson(const QList<PromptPreset>& presets) {
    QJsonArray array;
    for (const PromptPreset& preset : presets)
        array.append(preset.toJson());
    return QJsonDocument(array);
}

// Passes the seed from step to step, so each field affects the result and the order of the steps
// matters. Equal presets must hash equally, so only fields that operator== compares may go in
// here.
size_t qHash(const PromptPreset& preset, size_t seed) {
    seed = qHashMulti(seed, preset.id, preset.title, preset.body);
    seed = qHashOptional(preset.description, seed);
    seed = qHashMulti(seed, preset.tags, preset.isDefault);
    seed = qHashOptional(preset.allowsChunking, seed);
    seed = qHashOptional(preset.providerId, seed);
    seed = qHashOptional(preset.modelId, seed);
    seed = qHashOptional(preset.source, seed);
    seed = qHashOptional(preset.galleryId, seed);
    return qHashOptional(preset.galleryVersion, seed);
}

} // namespace vantrel
