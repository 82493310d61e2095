// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/LetterPrompt.h"

#include <algorithm>

namespace vantrel {

// Searches the offered prompts at most twice, by id and then by tag, ignoring case, so
// "correspondence" counts too. List order decides between several letter prompts, and a key that
// is not offered comes back unchanged when none has the tag.
QString letterPromptKey(const QList<PromptPreset>& offered, const QString& selectedKey) {
    const auto isLetterPrompt = [](const PromptPreset& preset) {
        return preset.tags.contains(QString(correspondenceTag), Qt::CaseInsensitive);
    };
    const auto selected = std::find_if(offered.begin(), offered.end(),
                                       [&](const PromptPreset& preset) { return preset.id == selectedKey; });
    if (selected != offered.end() && isLetterPrompt(*selected))
        return selectedKey;
    const auto letter = std::find_if(offered.begin(), offered.end(), isLetterPrompt);
    return letter != offered.end() ? letter->id : selectedKey;
}

} // namespace vantrel
