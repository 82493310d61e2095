// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptStore.h"

#include "core/Settings.h"
#include "core/Trim.h"
#include "prompts/PromptSeeds.h"

namespace vantrel {

namespace {

// Holds the prompt library in memory and mirrors it to the settings. The constructor loads the
// stored list or fills in defaults, then appends the local polish preset if that step has not been
// done before. Changes follow one path: copy m_items, edit the copy, hand it to setItems, then
// call saveLibrary. Listeners therefore get one notification with the finished list, and the save,
// which reads m_items, must come after setItems.
const QString localPolishId = QStringLiteral("clinical-polish-local");

// Runs only when the added or updated preset is itself the default, so a library may also have no
// default.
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

void PromptStore::setItems(QList<PromptPreset> items) {
    setField(m_items, std::move(items), &PromptStore::itemsChanged);
}

void PromptStore::loadLibrary() {
    const auto stored =
        m_settings.readJsonList<QList<PromptPreset>>(SettingsKeys::promptLibrary, &PromptPreset::listFromJson, {});
    // The resources are read at most once while loading, whichever steps need them.
    std::optional<QList<PromptPreset>> defaults;
    // Captures the local by reference, which holds because both users run before loadLibrary
    // returns.
    const auto readDefaults = [this, &defaults] {
        if (!defaults)
            defaults = defaultPresets();
        return *defaults;
    };
    // An empty stored list counts as missing: if the last preset is removed, the next start brings
    // the defaults back.
    if (stored.status == decltype(stored)::Status::loaded && !stored.value.isEmpty()) {
        setItems(stored.value);
    } else {
        setItems(readDefaults());
        saveLibrary();
    }
    seedLocalPolishIfNeeded(readDefaults);
}

// The flag is set whether the preset was already there, was appended or was not found among the
// defaults. The step is therefore not repeated, and a user who deletes the preset later does not
// get it back from here.
void PromptStore::seedLocalPolishIfNeeded(const std::function<QList<PromptPreset>()>& readDefaults) {
    if (m_settings.value(SettingsKeys::promptLibrarySeedClinicalPolishLocal))
        return;
    const bool present = std::any_of(m_items.cbegin(), m_items.cend(),
                                     [](const PromptPreset& preset) { return preset.id == localPolishId; });
    if (!present) {
        const QList<PromptPreset> defaults = readDefaults();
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

void PromptStore::saveLibrary() { m_saving.write(SettingsKeys::promptLibrary, PromptPreset::listToJson(m_items)); }

QStringList PromptStore::ids() const {
    QStringList ids;
    for (const PromptPreset& preset : m_items)
        ids.append(preset.id);
    return ids;
}

void PromptStore::add(PromptPreset preset) {
    // Only a blank id is replaced; any other is kept as given, without a check against the ids in
    // use.
    if (trim::spacesAndTabs(preset.id).isEmpty())
        preset.id = PromptSeeds::uniquePresetID(preset.title, ids());
    QList<PromptPreset> items = m_items;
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
    // A preset that arrives without the mark leaves the others alone, so unmarking the current
    // default leaves none.
    if (preset.isDefault)
        clearOtherDefaults(items, index);
    setItems(std::move(items));
    saveLibrary();
}

// Removing the default preset does not pass its mark to another. The library is saved even when no
// id matched.
void PromptStore::remove(const QString& id) {
    QList<PromptPreset> items = m_items;
    items.removeIf([&id](const PromptPreset& preset) { return preset.id == id; });
    setItems(std::move(items));
    saveLibrary();
}

// Works by position, so it can take out one of several presets that share an id in a stored
// library.
void PromptStore::removeAt(qsizetype index) {
    if (index < 0 || index >= m_items.size())
        return;
    QList<PromptPreset> items = m_items;
    items.removeAt(index);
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

// Replaces the whole list, including the user's own prompts and gallery copies.
void PromptStore::resetToDefaults() {
    setItems(defaultPresets());
    saveLibrary();
}

PromptPreset PromptStore::importGalleryPrompt(const GalleryPrompt& prompt) {
    if (std::optional<PromptPreset> existing = presetForGalleryId(prompt.galleryId)) {
        // Starts from the stored copy, so fields not assigned below survive. Versions are not
        // compared: importing the same or an older version refreshes it too.
        PromptPreset refreshed = *existing;
        refreshed.title = prompt.title;
        refreshed.body = prompt.body;
        refreshed.description = prompt.description;
        refreshed.tags = prompt.tags;
        refreshed.allowsChunking = prompt.allowsChunking;
        refreshed.galleryVersion = prompt.version;
        update(refreshed);
        return refreshed;
    }
    PromptPreset copy;
    // Set here rather than left to add, which works on its own copy: the preset returned below
    // must carry the id that is stored.
    copy.id = PromptSeeds::uniquePresetID(prompt.title, ids());
    copy.title = prompt.title;
    copy.body = prompt.body;
    copy.description = prompt.description;
    copy.tags = prompt.tags;
    copy.allowsChunking = prompt.allowsChunking;
    copy.source = QStringLiteral("gallery");
    copy.galleryId = prompt.galleryId;
    copy.galleryVersion = prompt.version;
    add(copy);
    return copy;
}

// Empty lists are passed over like missing ones, so the result always holds at least the proofread
// preset.
QList<PromptPreset> PromptStore::defaultPresets() const {
    QList<PromptPreset> defaults = {proofreadPreset()};
    if (auto seeded = PromptSeeds::loadUserSeed(m_resourceFolders); seeded && !seeded->isEmpty())
        defaults = *seeded;
    else if (auto shipped = PromptSeeds::loadShippedPresets(m_resourceFolders); shipped && !shipped->isEmpty())
        defaults = *shipped;
    // Two seed names with one slug (or none) would share an id, and an edit or delete would reach both.
    QStringList taken;
    // The earlier preset keeps its id and the later one is numbered: "Follow up" and "Follow-up"
    // both give "follow-up", so the second becomes "follow-up-2". That id is then taken for the
    // presets after it.
    for (PromptPreset& preset : defaults) {
        if (preset.id.isEmpty() || taken.contains(preset.id))
            preset.id = PromptSeeds::uniquePresetID(preset.title, taken);
        taken.append(preset.id);
    }
    return defaults;
}

PromptPreset PromptStore::proofreadPreset() {
    PromptPreset preset;
    preset.id = QStringLiteral("proofread");
    preset.title = QStringLiteral("Proofread");
    preset.body =
        QStringLiteral("You are a careful proofreader. Fix grammar, punctuation, and obvious transcription errors "
                       "in the following dictation. Preserve the speaker's voice and intent. Return only the "
                       "corrected text.");
    preset.description = QStringLiteral("Correct transcription output without changing meaning.");
    preset.tags = {QStringLiteral("General")};
    preset.isDefault = true;
    return preset;
}

} // namespace vantrel
