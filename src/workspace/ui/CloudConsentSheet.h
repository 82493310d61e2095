// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/CloudConsent.h"

#include <functional>

class QWidget;

namespace vantrel {

/**
 * Asks the clinician, in a window-modal sheet over `parent`, whether text of the session may go to a service:
 * "Send", "Turn On Redaction and Send" (only while redaction is off) and "Don't Send". Closing the sheet is
 * "Don't Send". Returns at once; `answer` runs when the clinician has chosen.
 */
void askCloudConsent(QWidget* parent, const CloudConsent::Question& question,
                     std::function<void(CloudConsent::Answer)> answer);

} // namespace vantrel
