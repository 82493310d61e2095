// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ondevice/LocalModelLoader.h"
#include "platform/SystemLanguageModel.h"

namespace vantrel {

/// A language-model session's view of weights already loaded: always available, handed over at once. The
/// session must not go back to the loader, whose failures it would replace with its own "unavailable".
SystemLanguageModel::Weights heldModelWeights(LocalModelLoader::Weights model);

} // namespace vantrel
