// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"

#include <QList>

namespace vantrel {

/// The three actions shipped with the application, all enabled: "referral", "followUp", "literatureReview".
const QList<ActionDefinition>& builtInActions();

} // namespace vantrel
