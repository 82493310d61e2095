// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/PromptResolution.h"

#include "prompts/PromptStore.h"
#include "session/SessionStore.h"

#include <algorithm>

namespace vantrel::PromptResolution {

// Picks the preset to use in three steps, from the session's own offer to the library to a
// built-in one, and writes to the session only when the library had to supply it.
PromptPreset resolveSelectedPrompt(SessionStore& session, const QList<PromptPreset>& library) {
    for (const PromptPreset& preset : session.availablePrompts()) {
        if (preset.id == session.selectedPromptKey())
            return preset;
    }
    if (library.isEmpty())
        return PromptStore::proofreadPreset();
    const auto fallback =
        std::find_if(library.cbegin(), library.cend(), [](const PromptPreset& p) { return p.isDefault; });
    const PromptPreset chosen = fallback == library.cend() ? library.first() : *fallback;
    // Offer and key change together, so that the selected key names an offered preset.
    session.setAvailablePrompts(library);
    session.setSelectedPromptKey(chosen.id);
    return chosen;
}

} // namespace vantrel::PromptResolution
