// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentDetector.h"

namespace vantrel {

IntentDetector::Plan IntentDetector::plan(EnhanceProviderID provider, bool utilityModelOnDisk) {
    if (utilityModelOnDisk)
        return Plan::onDevice();
    if (provider == EnhanceProviderID::cloud || provider == EnhanceProviderID::bedrock)
        return Plan::cloud();
    return Plan::offerModelDownload();
}

} // namespace vantrel
