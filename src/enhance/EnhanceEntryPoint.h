// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"

namespace vantrel {

/**
 * Where the workspace starts an enhance of the live session: the manual Enhance action and the automatic
 * enhance after a stop both call start(), which keeps the run's task in the session's enhance slot (the
 * cancel action cancels it there) and returns it. A refused run ends at once. The run reports everything
 * through the session. GUI thread only.
 */
class EnhanceEntryPoint {
public:
    virtual ~EnhanceEntryPoint() = default;

    virtual Task start() = 0;
};

} // namespace vantrel
