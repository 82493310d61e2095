// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/**
 * The threads worth giving a compute-bound job: one per physical core among the processors this process may
 * run on (its affinity mask, which a container, `taskset` or a cgroup can narrow), or one per allowed
 * processor when the core topology cannot be read. At least 1. Reads the core topology under /sys on each call.
 */
int computeThreads();

} // namespace vantrel
