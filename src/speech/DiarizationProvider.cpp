// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/DiarizationProvider.h"

#include "core/Format.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "speech/SharedModelStore.h"
#include "speech/TranscriptionError.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vantrel {

// Prepares the diariser and runs it over whole recordings. prepare() does its work on the calling
// thread, but posts the outcome to the context even on failure, so the callback has one path to
// handle. The provider it hands over carries the measured load time. diarize() moves the work to
// the background and turns the diariser's turns into segments with ids of their own.
void DiarizationProvider::prepare(const Settings& settings, QObject* context, Ready done) {
    const QString component = QStringLiteral("DiarizationProvider");
    QElapsedTimer timer;
    timer.start();
    log::printComponentLine(component, QStringLiteral("downloading/loading offline diarizer models\u2026"));
    // The diariser computes its features itself: its folder holds no model files to fetch or load yet.
    const Result<void> prepared =
        SharedModelStore::prepareDiarizerModels(settings, [](const QString&) { return Result<void>(); });
    if (!prepared) {
        const QString description = prepared.error().message;
        log::printComponentLine(component, QStringLiteral("model load failed \u2014 ") + description);
        // The text is copied into the closure because `prepared` is gone by the time the posted
        // call runs.
        postTo(context, [done = std::move(done), description] {
            done(TranscriptionError::modelLoadFailed(description).toError());
        });
        return;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    log::printComponentLine(component,
                            QStringLiteral("model ready in ") + format::c("%.2f", seconds) + QStringLiteral("s"));
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<DiarizationProvider> provider(new DiarizationProvider(seconds));
    postTo(context, [done = std::move(done), provider] { done(provider); });
}

void DiarizationProvider::prepare(QObject* context, Ready done) {
    prepare(Settings::shared(), context, std::move(done));
}

void DiarizationProvider::diarize(std::vector<float> samples, QObject* context, const CancelToken& token,
                                  Diarized done) const {
    // Even the empty result is posted, so the caller never sees `done` run inside its own call.
    if (samples.empty()) {
        postTo(context, [done = std::move(done)] { done(QList<SpeakerSegment>()); });
        return;
    }
    // The job works on its own copy of the diariser and on the moved samples, not on `this`, so it
    // does not depend on the provider staying alive.
    runInBackground<Result<QList<SpeakerSegment>>>(
        context, token,
        [manager = m_manager, samples = std::move(samples)](const CancelToken&) -> Result<QList<SpeakerSegment>> {
            QList<SpeakerSegment> segments;
            // Ids are created anew here, so diarising the same samples twice gives segments with
            // different ids.
            for (const OfflineDiarizer::Turn& turn : manager.process(samples))
                segments.append({QUuid::createUuid(), turn.speakerId, double(turn.startTime), double(turn.endTime)});
            // Stable, so turns that start at the same moment keep the diariser's order.
            std::stable_sort(segments.begin(), segments.end(),
                             [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
            return segments;
        },
        std::move(done));
}

} // namespace vantrel
