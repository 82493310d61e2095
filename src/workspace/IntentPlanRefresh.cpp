// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IntentPlanRefresh.h"

#include "actions/IntentDetector.h"
#include "session/SessionStore.h"

namespace vantrel {

// Recomputes the plan from the session's current selection and disk state, so callers run it after
// either one changes.
void refreshIntentPlan(SessionStore& session) {
    session.setIntentPlan(IntentDetector::plan(session.selectedEnhanceProviderId(), session.isUtilityModelOnDisk()));
}

} // namespace vantrel
