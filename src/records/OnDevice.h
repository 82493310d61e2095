// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"

namespace vantrel {

/// Whether the back end runs on this computer (the system model or the local model).
bool isOnDevice(EnhanceProviderID provider);

} // namespace vantrel
