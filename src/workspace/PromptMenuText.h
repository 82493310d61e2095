// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"
#include "records/PromptPreset.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

class SessionStore;

/// Texts of the prompt picker and the prompt-selection rule shared by start-up and the picker.
class PromptMenuText {
public:
    /// "Cloud", "System", "Bedrock", "Local".
    static QString shortName(EnhanceProviderID provider);
    /// "Cloud (OpenRouter)", "On-device (system model)", "Cloud (AWS Bedrock — AU)", "On-device LLM (local)".
    static QString label(EnhanceProviderID provider);
    /// The back end a preset names, when its `providerId` is a known raw id.
    static std::optional<EnhanceProviderID> presetProvider(const PromptPreset& preset);
    /// The title, plus "  ·  " and the back end's short name when the preset names a known back end.
    static QString itemLabel(const PromptPreset& preset);
    /// The preset whose id is `key`, if any.
    static const PromptPreset* selected(const QList<PromptPreset>& presets, const QString& key);
    /// The closed picker's title: the selected preset's title, else "Select prompt".
    static QString closedTitle(const QList<PromptPreset>& presets, const QString& key);
    /**
     * The key to select for `presets`: empty for an empty list; `currentKey` when a preset has it; else the
     * first default preset's id, else the first preset's.
     */
    static QString syncedKey(const QList<PromptPreset>& presets, const QString& currentKey);
    /// Offers `presets` in the session and moves its selected prompt to their syncedKey().
    static void syncSelection(SessionStore& session, const QList<PromptPreset>& presets);
};

} // namespace vantrel
