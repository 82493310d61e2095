// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "records/ClinicianProfile.h"
#include "records/DetectedIntent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * What the proxy is asked to write one document from: the tagged user message (<dictation>, <note>,
 * <additional>, <sender>, <request>), the action's generation prompt with the sender instruction and the
 * fidelity guards, and the model. Pure.
 */
struct DocumentRequest {
    static constexpr double temperature = 0.2;

    QString userMessage;
    QString systemPrompt;
    QString modelId; ///< the action's model, or the proxy's default when it names none

    /// The request for `intent` with `action`. A blank note adds no note block, no reference texts no
    /// additional block, and a sender without a name neither the sender block nor its instruction.
    static DocumentRequest make(const DetectedIntent& intent, const ActionDefinition& action,
                                const std::optional<QString>& note, const QString& dictation,
                                const QStringList& additional, const std::optional<ClinicianProfile>& sender);
};

} // namespace vantrel
