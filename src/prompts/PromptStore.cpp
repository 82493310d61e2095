// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptStore.h"

#include "core/Json.h"
#include "core/Settings.h"
#include "prompts/PromptSeeds.h"

#include <QJsonArray>

namespace vantrel {

namespace {

const QString localPolishId = QStringLiteral("clinical-polish-local");

std::optional<QList<PromptPreset>> decodeLibrary(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    const Result<QList<PromptPreset>> presets = json::decode<QList<PromptPreset>>(
        [&document]() { return json::readArray<PromptPreset>(document.array(), &PromptPreset::fromJson); });
    if (!presets)
        return std::nullopt;
    return presets.value();
}

void clearOtherDefaults(QList<PromptPreset>& items, qsizetype keep) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != keep)
            items[i].isDefault = false;
    }
}

} // namespace

PromptStore::PromptStore(Settings& settings, QStringList resourceFolders, QObject* parent)
    : ObservableObject(parent), m_settings(settings), m_resourceFolders(std::move(resourceFolders)) {
    loadLibrary();
}

QStringList PromptStore::defaultResourceFolders() { return PromptSeeds::defaultFolders(); }

void PromptStore::setItems(QList<PromptPreset> items) { setField(m_items, std::move(items), &PromptStore::itemsChanged); }

void PromptStore::loadLibrary() {
    const auto stored = m_settings.readJsonList<QList<PromptPreset>>(SettingsKeys::promptLibrary, decodeLibrary, {});
    if (stored.status == decltype(stored)::Status::loaded && !stored.value.isEmpty()) {
        setItems(stored.value);
    } else {
        setItems(defaultPresets());
        saveLibrary();
    }
    seedLocalPolishIfNeeded();
}

void PromptStore::seedLocalPolishIfNeeded() {
    if (m_settings.boolValue(SettingsKeys::promptLibrarySeedClinicalPolishLocal, false))
        return;
    const bool present = std::any_of(m_items.cbegin(), m_items.cend(),
                                     [](const PromptPreset& preset) { return preset.id == localPolishId; });
    if (!present) {
        const QList<PromptPreset> defaults = defaultPresets();
        const auto found = std::find_if(defaults.cbegin(), defaults.cend(),
                                        [](const PromptPreset& preset) { return preset.id == localPolishId; });
        if (found != defaults.cend()) {
            QList<PromptPreset> items = m_items;
            items.append(*found);
            setItems(std::move(items));
            saveLibrary();
        }
    }
    m_settings.setValue(SettingsKeys::promptLibrarySeedClinicalPolishLocal, true);
}

void PromptStore::saveLibrary() {
    QJsonArray array;
    for (const PromptPreset& preset : m_items)
        array.append(preset.toJson());
    m_settings.writeJson(SettingsKeys::promptLibrary, QJsonDocument(array));
}

void PromptStore::add(PromptPreset preset) {
    QString trimmed = preset.id;
    while (trimmed.startsWith(QLatin1Char(' ')) || trimmed.startsWith(QLatin1Char('\t')))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char(' ')) || trimmed.endsWith(QLatin1Char('\t')))
        trimmed.chop(1);
    QList<PromptPreset> items = m_items;
    if (trimmed.isEmpty()) {
        QStringList ids;
        for (const PromptPreset& existing : items)
            ids.append(existing.id);
        preset.id = PromptSeeds::uniquePresetID(preset.title, ids);
    }
    items.append(preset);
    if (preset.isDefault)
        clearOtherDefaults(items, items.size() - 1);
    setItems(std::move(items));
    saveLibrary();
}

void PromptStore::update(const PromptPreset& preset) {
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [&preset](const PromptPreset& existing) { return existing.id == preset.id; });
    if (found == m_items.cend())
        return;
    const qsizetype index = found - m_items.cbegin();
    QList<PromptPreset> items = m_items;
    items[index] = preset;
    if (preset.isDefault)
        clearOtherDefaults(items, index);
    setItems(std::move(items));
    saveLibrary();
}

void PromptStore::remove(const QString& id) {
    QList<PromptPreset> items = m_items;
    items.removeIf([&id](const PromptPreset& preset) { return preset.id == id; });
    setItems(std::move(items));
    saveLibrary();
}

std::optional<PromptPreset> PromptStore::presetForGalleryId(const QString& galleryId) const {
    for (const PromptPreset& preset : m_items) {
        if (preset.galleryId == galleryId)
            return preset;
    }
    return std::nullopt;
}

void PromptStore::resetToDefaults() {
    setItems(defaultPresets());
    saveLibrary();
}

QList<PromptPreset> PromptStore::defaultPresets() const {
    if (auto seeded = PromptSeeds::loadUserSeed(m_resourceFolders); seeded && !seeded->isEmpty())
        return *seeded;
    if (auto shipped = PromptSeeds::loadShippedPresets(m_resourceFolders); shipped && !shipped->isEmpty())
        return *shipped;
    return {proofreadPreset()};
}

PromptPreset PromptStore::proofreadPreset() {
    PromptPreset preset;
    preset.id = QStringLiteral("proofread");
    preset.title = QStringLiteral("Proofread");
    preset.body = QStringLiteral("You are a careful proofreader. Fix grammar, punctuation, and obvious transcription errors "
                                 "in the following dictation. Preserve the speaker's voice and intent. Return only the "
                                 "corrected text.");
    preset.description = QStringLiteral("Correct transcription output without changing meaning.");
    preset.tags = {QStringLiteral("General")};
    preset.isDefault = true;
    return preset;
}

} // namespace vantrel
