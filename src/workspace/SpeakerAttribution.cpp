// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SpeakerAttribution.h"

#include "core/Format.h"
#include "session/SessionStore.h"
#include "workspace/SpeakerTurns.h"

namespace vantrel {

// Runs speaker attribution in two stages: a loaded diarizer is kept in `m_diarizer`, and after the
// stop the audio gathered by `keepRecorded` goes through `attributeRecording` to `run`. `run`
// hands the samples to the diarizer and passes its turns to `applySpeakerTurns`, which writes them
// into the session. Progress and failures reach the user as session status and debug lines, and
// each path ends by calling the caller's `done`. `loadIfNeeded` has to succeed before
// `attributeRecording` does any work, and `run` relies on `m_diarizer` being set.
SpeakerAttribution::SpeakerAttribution(const DictationContext& context)
    : m_context(context), m_recorded(context.services.capturedAudioLimitSamples) {}

// `done` may be empty here. It runs at once when attribution is off or a diarizer is held,
// otherwise from the load callback, after success and failure alike.
void SpeakerAttribution::loadIfNeeded(Done done) {
    SessionStore& session = m_context.session;
    if (!session.diarizationEnabled() || m_diarizer) {
        if (done)
            done();
        return;
    }
    session.setDiarizationStatus(QStringLiteral("Loading diarizer model"));
    session.logDebugEvent(QStringLiteral("Loading offline diarizer"));
    m_context.services.loadDiarizer(
        &m_context.owner, [this, done = std::move(done)](DictationServices::DiarizerResult prepared) {
            SessionStore& session = m_context.session;
            if (prepared.ok()) {
                m_diarizer = std::move(prepared).value();
                session.setDiarizationModelLoadSeconds(m_diarizer->modelLoadDuration());
                session.setDiarizationStatus(QStringLiteral("Diarizer ready"));
                session.logDebugEvent(QStringLiteral("Diarizer ready in ") +
                                      format::c("%.2f", m_diarizer->modelLoadDuration()) + QStringLiteral(" s"));
            } else {
                // Switching the setting off makes `isReady` false and stops `keepRecorded` from
                // storing audio, so dictation goes on without attribution. Later calls to
                // `loadIfNeeded` return at once until the setting is turned on again.
                session.setDiarizationEnabled(false);
                session.setDiarizationStatus(QStringLiteral("Diarizer load failed"));
                session.logDebugEvent(QStringLiteral("Diarizer load failed — disabling: ") + prepared.error().message);
            }
            if (done)
                done();
        });
}

// Both conditions are needed: the diarizer stays loaded when the user turns attribution off.
bool SpeakerAttribution::isReady() const { return m_context.session.diarizationEnabled() && m_diarizer; }

// Tests the setting, not `isReady`, so audio that arrives while the diarizer is still loading is
// kept too.
void SpeakerAttribution::keepRecorded(const std::vector<float>& samples) {
    if (m_context.session.diarizationEnabled())
        m_recorded.append(samples);
}

void SpeakerAttribution::attributeRecording(Done done) {
    SessionStore& session = m_context.session;
    if (!isReady()) {
        done();
        return;
    }
    // Tested before emptiness: a recording past the bound may hold no samples, and the empty case
    // below would then end without telling the user why.
    if (m_recorded.overflowed()) {
        reportSkipped();
        done();
        return;
    }
    if (m_recorded.isEmpty()) {
        done();
        return;
    }
    // The dictation is saved to its own item before the attribution starts, and the attribution is the
    // session's workflow until it has updated that item: no other patient's session can take its place.
    session.persistToHistory();
    const Task task = Task::start();
    session.setTask(SessionStore::Workflow::diarization, task);
    run(m_recorded.take(), QStringLiteral("Diarizing captured audio"), task.token(),
        [this, task, done = std::move(done)](Result<int> speakers, double seconds) {
            // The workflow task ends on failure as well as on success, and before `done` runs.
            task.finish();
            SessionStore& session = m_context.session;
            if (!speakers.ok())
                session.logDebugEvent(QStringLiteral("Diarization failed: ") + speakers.error().message);
            else
                session.logDebugEvent(QStringLiteral("Diarization done in ") + format::c("%.2f", seconds) +
                                      QStringLiteral(" s — ") + QString::number(speakers.value()) +
                                      QStringLiteral(" speaker(s)"));
            done();
        });
}

void SpeakerAttribution::run(std::vector<float> samples, const QString& status, const CancelToken& token,
                             Finished done) {
    SessionStore& session = m_context.session;
    session.setDiarizationStatus(status);
    session.logDebugEvent(QStringLiteral("Running diarizer over ") + QString::number(samples.size()) +
                          QStringLiteral(" frames"));
    const QDateTime startedAt = m_context.services.clock->now();
    // The callback holds its own reference, so the diarizer lives until its answer is handled, and
    // the version is filed under the id of the one that ran.
    const std::shared_ptr<SpeakerDiarizer> diarizer = m_diarizer;
    diarizer->diarize(std::move(samples), &m_context.owner, token,
                      [this, diarizer, startedAt, done = std::move(done)](Result<QList<SpeakerSegment>> turns) {
                          SessionStore& session = m_context.session;
                          const QDateTime now = m_context.services.clock->now();
                          const double seconds = secondsBetween(startedAt, now);
                          // Recorded before the outcome is tested, so a failed run reports its
                          // time as well. The span runs from the request to this callback.
                          session.setDiarizationDurationSeconds(seconds);
                          if (!turns.ok()) {
                              session.setDiarizationStatus(QStringLiteral("Diarization failed"));
                              done(turns.error(), seconds);
                              return;
                          }
                          // Files the turns first; the speaker count it returns becomes the
                          // successful result given to `done`.
                          done(applySpeakerTurns(session, turns.value(), diarizer->id(), now), seconds);
                      });
}

void SpeakerAttribution::reportSkipped() {
    // Past the bound nothing was kept (or is diarised), so a long consultation never exhausts memory.
    SessionStore& session = m_context.session;
    const QString minutes = QString::number(m_recorded.limitMinutes());
    session.setDiarizationStatus(QStringLiteral("Diarization skipped — recording over ") + minutes +
                                 QStringLiteral(" min"));
    session.logDebugEvent(QStringLiteral("Diarization skipped: the recording is longer than the ") + minutes +
                          QStringLiteral("-minute limit for speaker attribution"));
}

} // namespace vantrel
