// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "platform/OfflineDiarizer.h"
#include "records/SpeakerSegment.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

/**
 * Offline speaker diarisation of a whole recording with our own diariser (no downloadable model). One per
 * workspace, created when diarisation is first needed.
 */
class Settings;

class DiarizationProvider {
public:
    using Ready = std::function<void(Result<std::shared_ptr<DiarizationProvider>>)>;
    using Diarized = std::function<void(Result<QList<SpeakerSegment>>)>;

    /**
     * Prepares the diariser's models through the shared model store; `done` runs on `context`'s thread. A
     * failure comes back as TranscriptionError::modelLoadFailed.
     */
    static void prepare(const Settings& settings, QObject* context, Ready done);
    /// The same with the application's settings.
    static void prepare(QObject* context, Ready done);

    QString id() const { return QStringLiteral("vantrel-energy-mfcc-offline-diarizer"); }
    QString displayName() const { return QStringLiteral("Offline Speaker Diarization"); }
    /// Seconds the preparation took.
    double modelLoadDuration() const { return m_modelLoadDuration; }

    /// Speaker turns of mono 16 kHz samples, sorted by start; no samples give none without running anything.
    void diarize(std::vector<float> samples, QObject* context, const CancelToken& token, Diarized done) const;

private:
    explicit DiarizationProvider(double modelLoadDuration) : m_modelLoadDuration(modelLoadDuration) {}

    OfflineDiarizer m_manager;
    double m_modelLoadDuration;
};

} // namespace vantrel
