// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"
#include "records/SmartEdit.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * What the editor sheet of a saved smart edit shows and saves: its name, its instruction and the prompts it
 * applies to can change; its rule, tier, examples and statistics are shown or kept as they are. Writes
 * nothing: edited() is the copy the caller stores.
 */
class SmartEditEditorModel {
public:
    /// The scope choice that stands for every prompt; a NUL first, so no prompt id can equal it. Never stored.
    static inline const QString globalTag = QChar(0) + QStringLiteral("global");

    struct ScopeChoice {
        QString label;
        QString value; ///< globalTag or a prompt id

        bool operator==(const ScopeChoice&) const = default;
    };

    /// The fields filled from `edit`, as when the sheet is shown.
    explicit SmartEditEditorModel(SmartEdit edit);

    const SmartEdit& edit() const { return m_edit; }

    /// "All prompts", then one choice per prompt in library order, under its title or, without one, its id.
    static QList<ScopeChoice> scopeChoices(const QList<PromptPreset>& prompts);
    /// The rule's one-line description; none without a rule.
    std::optional<QString> whatItDoes() const;
    bool showsInstruction() const { return m_edit.tier != SmartEditTier::deterministic; }
    /// The first example's text, trimmed and cut to 200 characters; none when there is none or it is blank.
    std::optional<QString> learnedFrom() const;
    bool canSave() const { return !name.trimmed().isEmpty(); }
    /// A copy of the edit with the trimmed name, the instruction as typed (tiers that use one) and the scope.
    SmartEdit edited() const;
    /// `current` with the fields the sheet edits (name, instruction, scope) taken from `edited`: what changed
    /// in the store while the sheet was open, a switch or a count, stays as it is now.
    static SmartEdit withSheetFields(SmartEdit current, const SmartEdit& edited);

    QString name;
    QString directiveText;
    QString scopeSelection = globalTag;

private:
    SmartEdit m_edit;
};

} // namespace vantrel
