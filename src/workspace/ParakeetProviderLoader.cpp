// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ParakeetProviderLoader.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"

#include <algorithm>

namespace vantrel {

// Builds a loader that creates a ParakeetProvider on each call and reports it as a
// TranscriptionProvider, or passes on the creation error. The pause is read inside the call, so a
// changed setting applies to the next provider created.
DictationController::ProviderLoader parakeetProviderLoader(ParakeetProvider::ModelLoader modelLoader,
                                                           const Settings& settings) {
    return [modelLoader = std::move(modelLoader),
            &settings](QObject* context, const CancelToken& token, DictationController::ProgressHandler progress,
                       std::function<void(DictationController::ProviderResult)> done) {
        StreamingRecognizer::Policy streaming;
        streaming.pause = utterancePauseSeconds(settings);
        // modelLoader is passed without a move so that the loader can be called again; progress
        // belongs to this call alone.
        ParakeetProvider::create(
            modelLoader, std::move(progress), context, token,
            [done = std::move(done)](Result<std::shared_ptr<ParakeetProvider>> created) {
                if (!created.ok())
                    return done(created.error());
                done(std::shared_ptr<TranscriptionProvider>(std::move(created).value()));
            },
            streaming);
    };
}

// A setting of 0.1 gives 0.3, 2.0 stays as it is, and 9 gives 5.0.
double utterancePauseSeconds(const Settings& settings) {
    // A pause shorter than a word gap would cut sentences apart; a long one only delays the text.
    return std::clamp(settings.value(SettingsKeys::speechPauseSeconds), 0.3, 5.0);
}

} // namespace vantrel
