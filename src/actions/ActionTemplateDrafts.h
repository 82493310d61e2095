// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

class ActionStore;

/**
 * The working copies the Actions settings tab edits: for the enabled action with the selected id, what the
 * intent model looks for and, for a document action, how the document is written. The library changes only
 * on save() (that one action) or resetToDefaults() (every action). Choosing another action loads its texts
 * and drops unsaved edits. GUI thread only; the store must outlive the drafts.
 */
class ActionTemplateDrafts {
public:
    /// Starts at "referral", with the drafts loaded.
    explicit ActionTemplateDrafts(ActionStore& store);

    const QString& selectedId() const { return m_selectedId; }
    /// Selects `id` and loads its drafts.
    void select(const QString& id);
    /// The enabled action with the selected id, if any.
    std::optional<ActionDefinition> selectedAction() const;

    const QString& detectionDraft() const { return m_detectionDraft; }
    void setDetectionDraft(const QString& text) { m_detectionDraft = text; }
    const QString& generationDraft() const { return m_generationDraft; }
    void setGenerationDraft(const QString& text) { m_generationDraft = text; }

    /// The selected action's two texts, or two empty drafts when no enabled action has the id.
    void loadDrafts();
    /// A draft differs, exactly, from the selected action's text; false without a selected action.
    bool isDirty() const;
    /// Writes both drafts into the selected action; nothing when it is no longer enabled. Drafts stay.
    void save();
    /// Every action back to the built-in texts, then the drafts reloaded; the selection stays.
    void resetToDefaults();

private:
    ActionStore& m_store;
    QString m_selectedId = QStringLiteral("referral");
    QString m_detectionDraft;
    QString m_generationDraft;
};

} // namespace vantrel
