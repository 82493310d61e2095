// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditEditorModel.h"

#include "smartedits/SmartEditSuggestion.h"

namespace vantrel {

// Copies the editable parts of an edit into plain fields and later writes them back into a copy.
// The scope travels as one string, with globalTag standing in for a missing prompt id, and
// edited() turns it back into a scope. withSheetFields() then lays those fields over a newer copy
// of the same edit. The stored edit is declared last, so it is moved from the parameter only after
// the other fields have read it.
SmartEditEditorModel::SmartEditEditorModel(SmartEdit edit)
    : name(edit.name), directiveText(edit.directiveText.value_or(QString())),
      scopeSelection(edit.scope.promptId.value_or(globalTag)), m_edit(std::move(edit)) {}

QList<SmartEditEditorModel::ScopeChoice> SmartEditEditorModel::scopeChoices(const QList<PromptPreset>& prompts) {
    QList<ScopeChoice> choices{{QStringLiteral("All prompts"), globalTag}};
    for (const PromptPreset& prompt : prompts)
        choices.append({prompt.title.isEmpty() ? prompt.id : prompt.title, prompt.id});
    return choices;
}

std::optional<QString> SmartEditEditorModel::whatItDoes() const {
    if (!m_edit.rule)
        return std::nullopt;
    return m_edit.rule->summary();
}

std::optional<QString> SmartEditEditorModel::learnedFrom() const {
    if (m_edit.examples.isEmpty())
        return std::nullopt;
    // Only the first example is looked at; a blank one hides the line even when later examples
    // have text.
    const QString shown = SmartEditSuggestion::cut(200, m_edit.examples.first().before);
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}

SmartEdit SmartEditEditorModel::edited() const {
    SmartEdit copy = m_edit;
    copy.name = name.trimmed();
    if (showsInstruction())
        copy.directiveText = directiveText; // as typed: an emptied field stores an empty instruction
    copy.scope = scopeSelection == globalTag ? SmartEditScope::global() : SmartEditScope::prompt(scopeSelection);
    return copy;
}

SmartEdit SmartEditEditorModel::withSheetFields(SmartEdit current, const SmartEdit& edited) {
    current.name = edited.name;
    // The tier tested is that of the current edit, not of the edited copy, so a rule-only edit
    // keeps whatever instruction it has now.
    if (current.tier != SmartEditTier::deterministic)
        current.directiveText = edited.directiveText;
    current.scope = edited.scope;
    return current;
}

} // namespace vantrel
