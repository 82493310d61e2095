// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * Whether the selected version of the note is shown as rendered markdown or in the raw editor. The
 * content decides (looksLikeMarkdown) until the clinician chooses with the toggle or by double-clicking
 * the rendered note; the choice holds for the pane until another version is selected (reset()).
 * While recording, or while the version has medication highlights to resolve, the note is always raw.
 */
class MarkdownRenderChoice {
public:
    bool isRendered(const QString& body, bool recording, bool hasMedicationHighlights) const;

    /// The toggle was clicked while it showed `shownRendered`: choose the other mode.
    void toggle(bool shownRendered) { m_override = !shownRendered; }
    /// The rendered note was double-clicked.
    void requestRawEditing() { m_override = false; }
    /// Another version (or the original transcript) was selected: the content decides again.
    void reset() { m_override.reset(); }

    std::optional<bool> override() const { return m_override; }

private:
    std::optional<bool> m_override;
};

} // namespace vantrel
