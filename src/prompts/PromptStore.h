// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Observable.h"
#include "core/SettingsSaving.h"
#include "prompts/GalleryPrompt.h"
#include "records/PromptPreset.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace vantrel {

class Settings;

/**
 * The clinician's library of enhance prompts, saved in "promptLibrary.v1" after every change. A missing,
 * unreadable or empty library becomes the defaults (the seed, else the shipped presets, else "proofread"),
 * and a library that predates the local clinical-polish preset gets it appended once. Defaults whose ids
 * are empty or taken by an earlier default are numbered (uniquePresetID), so every filled-in preset has an
 * id of its own; a stored library keeps its ids.
 * GUI thread only.
 */
class PromptStore : public ObservableObject {
    Q_OBJECT

public:
    /// `settings` must outlive the store; `resourceFolders` are where the default prompts are read.
    explicit PromptStore(Settings& settings, QStringList resourceFolders = defaultResourceFolders(),
                         QObject* parent = nullptr);

    static QStringList defaultResourceFolders();

    const QList<PromptPreset>& items() const { return m_items; }
    /// Notifies only when the list differs; does not save.
    void setItems(QList<PromptPreset> items);

    /// Appends `preset`; a blank id gets a unique one from the title; a default preset becomes the only one.
    void add(PromptPreset preset);
    /// Replaces the first preset with the same id; nothing when there is none.
    void update(const PromptPreset& preset);
    /// Removes every preset with `id`.
    void remove(const QString& id);
    /// Removes the preset at `index` alone; nothing for an index outside the list.
    void removeAt(qsizetype index);
    std::optional<PromptPreset> presetForGalleryId(const QString& galleryId) const;
    void resetToDefaults();

    /**
     * Adds a library copy of a gallery prompt (an id of its own from the title, source "gallery"), or
     * refreshes the copy with the same gallery id: its text, tags, chunking switch and gallery version come
     * from the gallery, while its id, default mark, back end and model stay. Returns the stored copy.
     */
    PromptPreset importGalleryPrompt(const GalleryPrompt& prompt);

    /// The seed, else the shipped presets, else the built-in "proofread" preset, with ids made unique; read
    /// afresh on each call.
    QList<PromptPreset> defaultPresets() const;
    /// The preset used when nothing else is available.
    static PromptPreset proofreadPreset();

    /// How this store's latest write went: the tab where the change was made says when it did not reach the disk.
    SettingsSaving& saving() { return m_saving; }

Q_SIGNALS:
    void itemsChanged();

private:
    void loadLibrary();
    void seedLocalPolishIfNeeded(const std::function<QList<PromptPreset>()>& defaults);
    QStringList ids() const;
    void saveLibrary();

    Settings& m_settings;
    QStringList m_resourceFolders;
    QList<PromptPreset> m_items;
    SettingsSaving m_saving{m_settings};
};

} // namespace vantrel
