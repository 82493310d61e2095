// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/ParakeetProvider.h"
#include "workspace/DictationController.h"

namespace vantrel {

/**
 * The controller's provider loader for the on-device speech engine: each call creates a ParakeetProvider over
 * the model that `modelLoader` obtains (the shared speech-model store's loader in the application), passing the
 * preparation's progress and cancellation through.
 */
DictationController::ProviderLoader parakeetProviderLoader(ParakeetProvider::ModelLoader modelLoader);

} // namespace vantrel
