// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SuggestionChips.h"

#include <QSet>
#include <QStringList>

namespace vantrel {

// Turns detected intents into chips and words their title and tooltip. `suggestionChips` walks the
// actions, gathers the intents whose kind equals the action's id, and makes one chip per group or
// per intent; the text methods then read only the chip's own copies.
QString SuggestionChip::title() const {
    if (kind == Kind::checklist)
        return QStringLiteral("%1 (%2)").arg(action.label).arg(intents.size());
    // `value(0)` yields a default intent if the list is empty, where indexing would be out of
    // bounds.
    return action.tabTitle(intents.value(0).target);
}

QString SuggestionChip::helpText() const {
    if (kind != Kind::checklist)
        return QStringLiteral("\u201C") + intents.value(0).evidence + QStringLiteral("\u201D");
    QStringList lines;
    for (const DetectedIntent& intent : intents)
        lines.append(QStringLiteral("\u2022 ") + intent.evidence);
    return lines.join(u'\n');
}

QList<SuggestionChip> suggestionChips(const QList<DetectedIntent>& visibleIntents,
                                      const QList<ActionDefinition>& enabledActions) {
    QList<SuggestionChip> chips;
    QSet<QString> placed;
    for (const ActionDefinition& action : enabledActions) {
        // Lookups take the first action with an id; a later copy must not show the same intents again.
        if (placed.contains(action.id))
            continue;
        placed.insert(action.id);
        QList<DetectedIntent> group;
        for (const DetectedIntent& intent : visibleIntents)
            if (intent.kind == action.id)
                group.append(intent);
        if (group.isEmpty())
            continue;
        // Three intents of a checklist action give one chip whose title ends in "(3)"; three of a
        // document action give three chips with one intent each.
        if (action.type == ActionType::checklist) {
            chips.append({SuggestionChip::Kind::checklist, action, group});
            continue;
        }
        const auto kind =
            action.type == ActionType::search ? SuggestionChip::Kind::evidence : SuggestionChip::Kind::document;
        for (const DetectedIntent& intent : group)
            chips.append({kind, action, {intent}});
    }
    return chips;
}

} // namespace vantrel
