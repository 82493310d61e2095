// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "records/DetectedIntent.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/// The intents that `action` acts on: those the clinician will do (willDo) whose kind is the action's id,
/// compared exactly, in their order.
QList<DetectedIntent> actionableIntentsForAction(const ActionDefinition& action, const QList<DetectedIntent>& intents);

/**
 * The action's label, a blank line, then one "- [ ] " line per intent it acts on: the evidence trimmed, without
 * trailing full stops, commas and semicolons, its first character upper-cased (which may lengthen it). None
 * when the action acts on no intent.
 */
std::optional<QString> checklistText(const ActionDefinition& action, const QList<DetectedIntent>& intents);

} // namespace vantrel
