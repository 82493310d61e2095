// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/ParakeetProvider.h"
#include "workspace/DictationController.h"

namespace vantrel {

class Settings;

/**
 * The controller's provider loader for the on-device speech engine: each call creates a ParakeetProvider over
 * the model that `modelLoader` obtains (the shared speech-model store's loader in the application), passing the
 * preparation's progress and cancellation through. Live streams end an utterance after the pause the
 * "speech.pauseSeconds" setting names when the provider is made (0.8 s when unset). `settings` must outlive it.
 */
DictationController::ProviderLoader parakeetProviderLoader(ParakeetProvider::ModelLoader modelLoader,
                                                           const Settings& settings);

/// The silence that ends a live utterance, from the "speech.pauseSeconds" setting, kept to 0.3…5 s.
double utterancePauseSeconds(const Settings& settings);

} // namespace vantrel
