// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/PromptMenuText.h"

#include "records/EnhanceBackEnd.h"
#include "session/SessionStore.h"

namespace vantrel {

// Supplies the prompt menu's labels and keeps its selected key valid. Presets are looked up by id
// in selected(), which closedTitle() and syncedKey() both rely on; syncSelection() writes the
// preset list and then the resulting key to the session.
QString PromptMenuText::shortName(EnhanceProviderID provider) { return enhanceBackEnd(provider).shortName; }

QString PromptMenuText::label(EnhanceProviderID provider) { return displayName(provider); }

std::optional<EnhanceProviderID> PromptMenuText::presetProvider(const PromptPreset& preset) {
    // A preset without a provider id yields nullopt, and itemLabel() then shows its title alone.
    return preset.providerId ? enhanceProviderFromRawValue(*preset.providerId) : std::nullopt;
}

QString PromptMenuText::itemLabel(const PromptPreset& preset) {
    const std::optional<EnhanceProviderID> provider = presetProvider(preset);
    return provider ? preset.title + QStringLiteral("  \u00b7  ") + shortName(*provider) : preset.title;
}

const PromptPreset* PromptMenuText::selected(const QList<PromptPreset>& presets, const QString& key) {
    for (const PromptPreset& preset : presets)
        if (preset.id == key)
            return &preset;
    return nullptr;
}

QString PromptMenuText::closedTitle(const QList<PromptPreset>& presets, const QString& key) {
    const PromptPreset* preset = selected(presets, key);
    return preset ? preset->title : QStringLiteral("Select prompt");
}

QString PromptMenuText::syncedKey(const QList<PromptPreset>& presets, const QString& currentKey) {
    if (presets.isEmpty())
        return {};
    // A key that still names a preset wins, then the first default, then the first preset. With
    // presets a, b (default) and c, the key "c" is kept while "x" becomes "b".
    if (selected(presets, currentKey))
        return currentKey;
    for (const PromptPreset& preset : presets)
        if (preset.isDefault)
            return preset.id;
    return presets.first().id;
}

void PromptMenuText::syncSelection(SessionStore& session, const QList<PromptPreset>& presets) {
    session.setAvailablePrompts(presets);
    session.setSelectedPromptKey(syncedKey(presets, session.selectedPromptKey()));
}

} // namespace vantrel
