// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ParakeetProviderLoader.h"

namespace vantrel {

DictationController::ProviderLoader parakeetProviderLoader(ParakeetProvider::ModelLoader modelLoader) {
    return [modelLoader = std::move(modelLoader)](QObject* context, const CancelToken& token,
                                                  DictationController::ProgressHandler progress,
                                                  std::function<void(DictationController::ProviderResult)> done) {
        ParakeetProvider::create(modelLoader, std::move(progress), context, token,
                                 [done = std::move(done)](Result<std::shared_ptr<ParakeetProvider>> created) {
                                     if (!created.ok())
                                         return done(created.error());
                                     done(std::shared_ptr<TranscriptionProvider>(std::move(created).value()));
                                 });
    };
}

} // namespace vantrel
