// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptSeeds.h"

#include "core/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

// The resources live in a static library: without this call the linker may drop them.
static void initPromptResources() { Q_INIT_RESOURCE(prompts); }

namespace vantrel::PromptSeeds {

namespace {

// Only the first folder that holds the file counts: if that copy cannot be opened or parsed, later
// folders are not tried. Callers still have to check whether the top level is an object or an
// array.
std::optional<QJsonDocument> readJson(const QString& fileName, const QStringList& folders) {
    const std::optional<QString> path = resourcePath(fileName, folders);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// One seed entry while it is being sorted out: the fields beside the preset steer filtering, order
// and the default mark, and are dropped from the result.
struct SeedEntry {
    PromptPreset preset;
    bool enabled = false;
    bool isSystem = false;
    qint64 sortOrder = 0;
};

SeedEntry seedEntry(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("seed prompt"));
    SeedEntry entry;
    entry.enabled = reader.boolean(QStringLiteral("enabled"));
    entry.isSystem = reader.boolean(QStringLiteral("isSystem"));
    entry.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    entry.preset.title = reader.string(QStringLiteral("name"));
    // The id is derived from the name, so the title has to be read first. Two names can give the
    // same id; PromptStore::defaultPresets separates them.
    entry.preset.id = presetSlug(entry.preset.title);
    entry.preset.body = reader.string(QStringLiteral("systemPrompt"));
    entry.preset.description = reader.optionalString(QStringLiteral("description"));
    entry.preset.tags = reader.stringList(QStringLiteral("tags"));
    return entry;
}

// Unlike a seed entry, a shipped preset brings its own id and default mark.
PromptPreset shippedPreset(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("shipped preset"));
    PromptPreset preset;
    preset.id = reader.string(QStringLiteral("id"));
    preset.title = reader.string(QStringLiteral("title"));
    preset.body = reader.string(QStringLiteral("body"));
    preset.isDefault = reader.boolean(QStringLiteral("isDefault"));
    return preset;
}

} // namespace

QStringList defaultFolders() {
    // The static makes the registration run once, before the resource prefix is first handed out.
    // The helper stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool initialised = (initPromptResources(), true);
    Q_UNUSED(initialised);
    return {QStringLiteral(":/prompts")};
}

std::optional<QString> resourcePath(const QString& fileName, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFile::exists(path))
            return path;
    }
    return std::nullopt;
}

// A failed decode gives no list at all, not a partial one. A seed whose entries are all disabled
// gives an empty list instead, so callers must check for both.
std::optional<QList<PromptPreset>> loadUserSeed(const QStringList& folders) {
    const std::optional<QJsonDocument> document = readJson(QStringLiteral("user-seed.json"), folders);
    if (!document || !document->isObject())
        return std::nullopt;
    const Result<QList<SeedEntry>> entries = json::decode<QList<SeedEntry>>([&document]() {
        return json::ObjectReader(document->object(), QStringLiteral("seed"))
            .list<SeedEntry>(QStringLiteral("prompts"), seedEntry);
    });
    if (!entries)
        return std::nullopt;
    QList<SeedEntry> enabled;
    std::copy_if(entries.value().cbegin(), entries.value().cend(), std::back_inserter(enabled),
                 [](const SeedEntry& entry) { return entry.enabled; });
    // Stable, so entries with equal sortOrder keep their file order: orders 2, 1, 1 come out as
    // second, third, first.
    std::stable_sort(enabled.begin(), enabled.end(),
                     [](const SeedEntry& a, const SeedEntry& b) { return a.sortOrder < b.sortOrder; });
    QList<PromptPreset> presets;
    for (qsizetype k = 0; k < enabled.size(); ++k) {
        PromptPreset preset = enabled[k].preset;
        // Only the first entry after sorting can be the default, and not if it is a system entry;
        // the mark then does not pass to the next one, and the list has no default.
        preset.isDefault = k == 0 && !enabled[k].isSystem;
        presets.append(preset);
    }
    return presets;
}

std::optional<QList<PromptPreset>> loadShippedPresets(const QStringList& folders) {
    const std::optional<QJsonDocument> document = readJson(QStringLiteral("PromptPresets.json"), folders);
    if (!document || !document->isArray())
        return std::nullopt;
    const Result<QList<PromptPreset>> presets = json::decode<QList<PromptPreset>>(
        [&document]() { return json::readArray<PromptPreset>(document->array(), shippedPreset); });
    if (!presets)
        return std::nullopt;
    return presets.value();
}

// Lower-casing comes first because the pattern treats capitals as separators. "ENT: Letter (v2)"
// becomes "ent-letter-v2-" and, once trimmed, "ent-letter-v2". Accented letters are separators
// too.
QString presetSlug(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QString slug = text.toLower();
    slug.replace(separators, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug;
}

QString uniquePresetID(const QString& title, const QStringList& existingIds) {
    QString base = presetSlug(title.isEmpty() ? QStringLiteral("prompt") : title);
    if (base.isEmpty())
        base = QStringLiteral("prompt");
    if (!existingIds.contains(base))
        return base;
    // Takes the first free number: with "note" and "note-2" taken, the result is "note-3".
    for (int number = 2;; ++number) {
        const QString candidate = base + QLatin1Char('-') + QString::number(number);
        if (!existingIds.contains(candidate))
            return candidate;
    }
}

} // namespace vantrel::PromptSeeds
