// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

class SessionStore;

/// Puts in the session's intentPlan where intent detection would run for its selected back end, given whether
/// the local utility model is on disk; observers hear of it only when the plan changes. GUI thread.
void refreshIntentPlan(SessionStore& session);

} // namespace vantrel
