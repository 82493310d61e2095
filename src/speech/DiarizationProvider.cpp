// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/DiarizationProvider.h"

#include "core/Format.h"
#include "core/Log.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vantrel {

void DiarizationProvider::prepare(QObject* context, Ready done) {
    const QString component = QStringLiteral("DiarizationProvider");
    QElapsedTimer timer;
    timer.start();
    log::printComponentLine(component, QStringLiteral("downloading/loading offline diarizer models\u2026"));
    // The diariser computes its features itself: there is nothing to download or load.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    log::printComponentLine(component, QStringLiteral("model ready in ") + format::c("%.2f", seconds) + QStringLiteral("s"));
    std::shared_ptr<DiarizationProvider> provider(new DiarizationProvider(seconds));
    postTo(context, [done = std::move(done), provider] { done(provider); });
}

void DiarizationProvider::diarize(std::vector<float> samples, QObject* context, const CancelToken& token,
                                  Diarized done) const {
    if (samples.empty()) {
        postTo(context, [done = std::move(done)] { done(QList<SpeakerSegment>()); });
        return;
    }
    runInBackground<Result<QList<SpeakerSegment>>>(context, token,
        [manager = m_manager, samples = std::move(samples)](const CancelToken&) -> Result<QList<SpeakerSegment>> {
            QList<SpeakerSegment> segments;
            for (const OfflineDiarizer::Turn& turn : manager.process(samples))
                segments.append({QUuid::createUuid(), turn.speakerId, double(turn.startTime), double(turn.endTime)});
            std::stable_sort(segments.begin(), segments.end(),
                             [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
            return segments;
        },
        std::move(done));
}

} // namespace vantrel
