// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEditReceipt.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vantrel {

/**
 * The enabled smart edits in one prompt's scope, as one enhance uses them: their directives go into the
 * system prompt, their deterministic rules run over the model's reply, and the edits that took part are
 * counted in the store they came from.
 */
class SmartEditChain {
public:
    virtual ~SmartEditChain() = default;

    virtual bool isEmpty() const = 0;
    /// Copies of the edits, in application order: the chain a receipt keeps for undo.
    virtual QList<SmartEdit> edits() const = 0;
    /// Names of the edits whose directive goes into the prompt.
    virtual QStringList directiveNames() const = 0;
    /// `prompt` with the saved-corrections section appended, unless there is none or the prompt has it already.
    virtual QString withDirectives(const QString& prompt) const = 0;
    /// Runs the enabled deterministic rules over `text`, in order.
    virtual SmartEditsApplied apply(const QString& text) const = 0;
    /// The edits whose directive went into the prompt: enabled, not rule-only, with a directive that is not blank.
    virtual QList<QUuid> directiveEditIds() const = 0;
    /// Counts one application of each edit and saves; an empty list does nothing.
    virtual void recordApplications(const QList<QUuid>& smartEditIds) = 0;
    /// Whether the saved edits were still being opened (the keyring not yet answering), so none could take part.
    virtual bool wasStillOpening() const { return false; }
};

} // namespace vantrel
