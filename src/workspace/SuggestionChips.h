// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "records/DetectedIntent.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * One chip of the suggested-documents strip: a document chip per intent of a document action, one checklist
 * chip for all intents of a checklist action, an evidence chip per intent of a search action.
 */
struct SuggestionChip {
    enum class Kind { document, checklist, evidence };

    Kind kind = Kind::document;
    ActionDefinition action;
    QList<DetectedIntent> intents; ///< one, or the whole group of a checklist action

    /// ‘Referral: Cardiology’ for a document, ‘Follow-ups (3)’ for a checklist.
    QString title() const;
    /// The evidence in curly quotes for one intent; one "• " line per intent of a checklist.
    QString helpText() const;
};

/**
 * The chips for `visibleIntents` (the session's), grouped by kind in their order and laid out action by
 * action in the order of `enabledActions`; an intent whose kind names none of them yields nothing. Pure.
 */
QList<SuggestionChip> suggestionChips(const QList<DetectedIntent>& visibleIntents,
                                      const QList<ActionDefinition>& enabledActions);

} // namespace vantrel
