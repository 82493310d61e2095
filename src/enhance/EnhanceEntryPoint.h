// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"

namespace vantrel {

/**
 * Where the workspace starts an enhance of the live session: the manual Enhance action and the automatic
 * enhance after a stop both call enhance() with the task kept in the session's enhance slot. The run reports
 * everything through the session and honours the task's cancellation. GUI thread only.
 */
class EnhanceEntryPoint {
public:
    virtual ~EnhanceEntryPoint() = default;

    virtual void enhance(const Task& task) = 0;
};

} // namespace vantrel
