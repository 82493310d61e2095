// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/OnDevice.h"

namespace vantrel {

bool isOnDevice(EnhanceProviderID provider) {
    return provider == EnhanceProviderID::onDevice || provider == EnhanceProviderID::localModel;
}

} // namespace vantrel
