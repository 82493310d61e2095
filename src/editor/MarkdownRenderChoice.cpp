// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownRenderChoice.h"

#include "editor/MarkdownDetection.h"

namespace vantrel {

// Recording and highlights win even over an explicit choice, but leave it stored, so it applies
// again once they are gone.
bool MarkdownRenderChoice::isRendered(const QString& body, bool recording, bool hasMedicationHighlights) const {
    if (recording || hasMedicationHighlights)
        return false;
    return m_override.value_or(looksLikeMarkdown(body));
}

} // namespace vantrel
