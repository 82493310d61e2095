// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionTemplateDrafts.h"

#include "actions/ActionStore.h"

namespace vantrel {

// Holds editable copies of two texts of the selected action, looking the action up in the store by
// id each time instead of keeping a pointer to it. Edits stay in the drafts until save() passes
// them to ActionStore::update().
ActionTemplateDrafts::ActionTemplateDrafts(ActionStore& store) : m_store(store) { loadDrafts(); }

void ActionTemplateDrafts::select(const QString& id) {
    // Set before loadDrafts(), which finds the action through this id.
    m_selectedId = id;
    loadDrafts();
}

std::optional<ActionDefinition> ActionTemplateDrafts::selectedAction() const {
    return m_store.enabledAction(m_selectedId);
}

void ActionTemplateDrafts::loadDrafts() {
    const std::optional<ActionDefinition> action = selectedAction();
    m_detectionDraft = action ? action->detectionDescription : QString();
    m_generationDraft = action ? action->generationPrompt : QString();
}

bool ActionTemplateDrafts::isDirty() const {
    const std::optional<ActionDefinition> action = selectedAction();
    return action &&
           (m_detectionDraft != action->detectionDescription || m_generationDraft != action->generationPrompt);
}

void ActionTemplateDrafts::save() {
    // A full copy, so the fields that have no draft go back to the store unchanged.
    std::optional<ActionDefinition> action = selectedAction();
    if (!action)
        return;
    action->detectionDescription = m_detectionDraft;
    action->generationPrompt = m_generationDraft;
    m_store.update(*action);
}

void ActionTemplateDrafts::resetToDefaults() {
    m_store.resetToBuiltIns();
    loadDrafts();
}

} // namespace vantrel
