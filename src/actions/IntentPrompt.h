// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "core/Result.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The system prompt that asks a model for the actions in a dictation, as {"intents": [{"evidence", "kind",
 * "status", "target"}]}, and the error for a reply that cannot be read. Pure; any thread.
 */
class IntentPrompt {
public:
    /// The prompt listing `actions` (callers pass the enabled ones) in their order.
    static QString systemPrompt(const QList<ActionDefinition>& actions);

    /// A reply with no JSON object, or one that does not decode as the reply format. The message quotes the
    /// reply's first 200 characters; it is for the in-app log only, never standard output.
    static Error unparseable(const QString& reply);
};

} // namespace vantrel
