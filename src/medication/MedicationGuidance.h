// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugNameMatch.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The internal spelling guidance that an on-device enhance adds to its system prompt: a line feed, seven
 * lines of instruction, one line per match ("- \"observed\" -> suggestion") and a closing line, each
 * ending in a line feed. The empty string for no matches.
 */
QString medicationGuidanceBlock(const QList<DrugNameMatch>& matches);

} // namespace vantrel
