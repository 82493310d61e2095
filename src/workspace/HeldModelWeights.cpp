// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/HeldModelWeights.h"

namespace vantrel {

// Wraps loaded weights in the callbacks a session expects: availability returns the default value,
// and acquire posts the captured model to the caller's context, ignoring the cancel token.
SystemLanguageModel::Weights heldModelWeights(LocalModelLoader::Weights model) {
    SystemLanguageModel::Weights weights;
    weights.availability = [] { return SystemLanguageModel::Availability(); };
    weights.acquire = [model](QObject* context, const CancelToken&, SystemLanguageModel::WeightsDone done) {
        postTo(context, [model, done = std::move(done)] { done(model); });
    };
    return weights;
}

} // namespace vantrel
