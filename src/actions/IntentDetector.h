// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "records/DetectedIntent.h"
#include "records/EnhanceProviderID.h"
#include "records/IntentPlan.h"

#include <QList>
#include <QString>

namespace vantrel {

/// Finds what the clinician said will be done in a note.
class IntentDetector {
public:
    using Plan = IntentPlan;

    /// The local utility model wins whenever it is on disk; otherwise the two cloud back ends use the cloud
    /// and the on-device ones offer the download. Never fails, writes nothing.
    static Plan plan(EnhanceProviderID provider, bool utilityModelOnDisk);

    /**
     * The intents of a model's reply to IntentPrompt::systemPrompt, in reply order, each with a fresh id.
     *
     * The object is read from the reply's first "{" through its last "}", so a code fence or prose around it
     * is ignored. The reply fails as a whole (IntentPrompt::unparseable) when there is no object, it does not
     * decode, or any element lacks a required text. An intent is dropped when its trimmed evidence does not
     * stand in `transcript` (case and runs of white space aside) or its status is not one of the six names.
     * Of intents with one kind and the same target (case and padding aside) only the first is kept; intents
     * without a target are never merged. Pure; any thread; never throws.
     */
    static Result<QList<DetectedIntent>> parse(const QString& reply, const QString& transcript);

    /// The intents the clinician commits to (willDo), in their order.
    static QList<DetectedIntent> actionableIntents(const QList<DetectedIntent>& intents);
};

} // namespace vantrel
