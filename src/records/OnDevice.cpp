// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/OnDevice.h"

#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Looks the answer up in the provider's back-end entry, keeping no list here.
bool isOnDevice(EnhanceProviderID provider) { return enhanceBackEnd(provider).onDevice; }

} // namespace vantrel
