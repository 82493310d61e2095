// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DictationContext.h"

#include "session/SessionStore.h"

namespace vantrel {

// Links the memory poll to the session's peak; the callback captures the session's address, not
// this context, which may be a copy.
void DictationContext::startMemoryPoll() const {
    SessionStore* target = &session;
    memoryPoll.start(session.peakResidentBytes(), [target](quint64 peak) { target->setPeakResidentBytes(peak); });
}

} // namespace vantrel
