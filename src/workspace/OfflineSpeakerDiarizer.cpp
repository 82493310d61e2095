// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/OfflineSpeakerDiarizer.h"

namespace vantrel {

// Prepares a DiarizationProvider and hands it on wrapped as a SpeakerDiarizer, passing a failed
// preparation through as its error.
void OfflineSpeakerDiarizer::prepare(const Settings& settings, QObject* context,
                                     std::function<void(Result<std::shared_ptr<SpeakerDiarizer>>)> done) {
    DiarizationProvider::prepare(settings, context,
                                 [done = std::move(done)](Result<std::shared_ptr<DiarizationProvider>> prepared) {
                                     if (!prepared.ok())
                                         return done(prepared.error());
                                     // Converted to the base pointer explicitly, because the
                                     // Result that done takes holds a SpeakerDiarizer pointer, not
                                     // one to the derived class.
                                     done(std::shared_ptr<SpeakerDiarizer>(
                                         std::make_shared<OfflineSpeakerDiarizer>(std::move(prepared).value())));
                                 });
}

} // namespace vantrel
