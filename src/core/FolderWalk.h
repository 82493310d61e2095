// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <sys/stat.h>

namespace vantrel {

/**
 * Visits every folder and regular file below the open folder `folder` (a folder before what it holds), each
 * open read-only as `item` with its status. The walk goes through descriptors, so a link swapped in anywhere
 * is never followed; links, devices, FIFOs and items that cannot be opened are skipped. `folder` stays open.
 */
void forEachItemBelow(int folder, const std::function<void(int item, const struct stat& status)>& visit);

} // namespace vantrel
