// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/RecordingSession.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/EnhanceEntryPoint.h"
#include "platform/MicrophonePermission.h"
#include "session/SessionStore.h"
#include "workspace/DictatedSpeech.h"
#include "workspace/MicrophoneStream.h"
#include "workspace/SpeakerAttribution.h"
#include "workspace/SpeechProviderPreparation.h"

namespace vantrel {

namespace {

// Takes the list by value, so a callback that starts or stops a recording cannot change the list
// being walked. Empty callbacks are allowed and skipped.
void runAll(QList<RecordingSession::Done> callbacks) {
    for (const RecordingSession::Done& callback : callbacks) {
        if (callback)
            callback();
    }
}

} // namespace

RecordingSession::RecordingSession(const DictationContext& context, SpeechProviderPreparation& preparation,
                                   SpeakerAttribution& attribution, MicrophoneStream& stream, DictatedSpeech& speech)
    : m_context(context), m_preparation(preparation), m_attribution(attribution), m_stream(stream), m_speech(speech) {}

// True means the request was refused and `done` has already run, so the caller must only return;
// false leaves `done` untouched for the caller to use.
bool RecordingSession::refuseWhileFinishing(const QString& action, const Done& done) {
    SessionStore& session = m_context.session;
    // Two sources: this object's own stop in progress, and the session's flag, which also covers
    // work not begun here, such as a file import.
    if (!m_isStopping && !session.isFinishingRecording())
        return false;
    // A new recording would open while the last one is still being attributed and saved: one patient at a time.
    const bool importing = session.task(SessionStore::Workflow::fileImport).isRunning();
    // `action` has to read well in both sentences: "press Record" gives "Saving the last recording
    // — press Record again in a moment" or "Transcribing an imported file — press Record when it
    // is done".
    session.setAudioPipelineStatus(
        importing ? QStringLiteral("Transcribing an imported file — %1 when it is done").arg(action)
                  : QStringLiteral("Saving the last recording — %1 again in a moment").arg(action));
    session.logDebugEvent(QStringLiteral("Refused: the last %1 is still being finished")
                              .arg(importing ? QStringLiteral("import") : QStringLiteral("recording")));
    if (done)
        done();
    return true;
}

// First link of a chain of callbacks: prepare the speech model, open the stream, load the
// diariser, then turn the microphone on. `done` is moved from link to link, and whichever one ends
// the start runs it, on success and failure alike, so it says only that the attempt is over.
void RecordingSession::start(Done done) {
    SessionStore& session = m_context.session;
    session.logDebugEvent(QStringLiteral("Record pressed"));
    if (refuseWhileFinishing(QStringLiteral("press Record"), done))
        return;
    session.setAudioPipelineStatus(QStringLiteral("Requesting microphone access"));
    if (!m_context.services.audio->requestMicrophoneAccess()) {
        session.setAudioPipelineStatus(MicrophonePermission::deniedStatus());
        session.logDebugEvent(MicrophonePermission::deniedLogLine());
        if (done)
            done();
        return;
    }
    m_preparation.prepare([this, done = std::move(done)]() mutable { continueStart(std::move(done)); });
}

void RecordingSession::continueStart(Done done) {
    SessionStore& session = m_context.session;
    // Asked again because preparing the model can take a while, and a stop or an import may have
    // begun since start() checked.
    if (refuseWhileFinishing(QStringLiteral("press Record"), done))
        return;
    TranscriptionProvider* provider = m_preparation.provider();
    if (!provider) {
        // Without a provider there are two cases: still preparing, where waiting is enough, or
        // failed, where the user has to press Retry.
        if (m_preparation.isPreparing()) {
            session.setAudioPipelineStatus(QStringLiteral("Preparing speech model — try again in a moment"));
            session.logDebugEvent(
                QStringLiteral("Record deferred: Parakeet model still downloading/loading (~450 MB on first run)"));
        } else {
            session.setAudioPipelineStatus(
                QStringLiteral("Speech model unavailable — the banner above says why; press Retry there"));
            session.logDebugEvent(
                QStringLiteral("Record aborted: Parakeet provider unavailable (model download/load failed)"));
        }
        if (done)
            done();
        return;
    }
    session.setAudioPipelineStatus(QStringLiteral("Starting audio capture"));
    session.setTranscriptionStatus(QStringLiteral("Opening realtime stream"));
    // Set before the stream is opened, so the first events already have the transcript as their
    // target.
    m_stream.setTarget(MicrophoneStream::Target::transcript);
    provider->startRealtime(&m_context.owner, [this, done = std::move(done)](
                                                  Result<std::shared_ptr<RealtimeTranscriptionHandle>> opened) mutable {
        if (!opened.ok()) {
            failStart(opened.error(), std::move(done));
            return;
        }
        onStreamOpened(std::move(opened).value(), std::move(done));
    });
}

void RecordingSession::onStreamOpened(std::shared_ptr<RealtimeTranscriptionHandle> handle, Done done) {
    SessionStore& session = m_context.session;
    // Comes first, since consumeEvents() and handle() below work on the adopted stream.
    m_stream.adopt(std::move(handle));
    session.setParakeetModelStatus(QStringLiteral("Loaded"));
    session.setTranscriptionStatus(QStringLiteral("Streaming to Parakeet"));
    session.setAudioPipelineStatus(QStringLiteral("Microphone active"));
    // True before the microphone runs, so a stop pressed while the diariser loads is carried out
    // rather than ignored.
    session.setIsRecording(true);

    // A new recording continues the note at its cursor; only the measurements start afresh.
    session.setPartialSegment(QString());
    session.resetMetrics();
    // Read once, so the session's start time and the one used for the duration agree exactly.
    const QDateTime now = m_context.services.clock->now();
    m_speech.reset();
    // Allows one automatic enhancement for this recording.
    m_hasAutoEnhanced = false;
    m_startedAt = now;
    session.setRecordingStartedAt(now);
    m_attribution.resetRecorded();

    m_context.startMemoryPoll();
    session.logDebugEvent(QStringLiteral("Parakeet stream started"));
    // The events are consumed before the first frame reaches the stream, and a stop while the diariser is
    // still being prepared finds the stream's end.
    m_stream.consumeEvents();
    // Kept only as an identity to compare later; it is never dereferenced, so it does no harm if
    // the stream has been released by then.
    const RealtimeTranscriptionHandle* opened = m_stream.handle();
    m_attribution.loadIfNeeded(
        [this, opened, done = std::move(done)]() mutable { startMicrophone(opened, std::move(done)); });
}

void RecordingSession::startMicrophone(const RealtimeTranscriptionHandle* opened, Done done) {
    // Stopped while the diariser was being prepared: the microphone stays off.
    if (m_stream.handle() != opened || m_isStopping) {
        // Nothing is undone here because the stop that got in first does the cleaning up; only the
        // waiting caller is told.
        if (done)
            done();
        return;
    }
    const Result<void> started = m_stream.startCapture();
    if (!started.ok()) {
        // By now the session already says it is recording, so this path relies on failStart() to
        // take that back.
        failStart(started.error(), std::move(done));
        return;
    }
    m_context.session.logDebugEvent(QStringLiteral("AudioCapture started"));
    if (done)
        done();
}

// Reached when the stream does not open and when the microphone does not start, so it resets
// everything either stage may have set, whether or not it was.
void RecordingSession::failStart(const Error& error, Done done) {
    SessionStore& session = m_context.session;
    session.setIsRecording(false);
    session.setAudioPipelineStatus(QStringLiteral("Start failed"));
    session.setTranscriptionStatus(QStringLiteral("Unable to start transcription"));
    session.logDebugEvent(QStringLiteral("Recording start failed: ") + error.message);
    // Nothing of the failed start keeps running: the capture, the poll and the stream all return to idle.
    m_stream.abandon();
    m_context.memoryPoll.stop();
    // Without a start time no later step can work out a duration for a recording that never ran.
    m_startedAt.reset();
    session.setRecordingStartedAt(std::nullopt);
    if (done)
        done();
}

void RecordingSession::stop(Done done) {
    SessionStore& session = m_context.session;
    // A second stop does not start over: its callback joins the list and runs with the first one's
    // when the recording is saved.
    if (m_isStopping) {
        m_stopWaiters.append(std::move(done));
        return;
    }
    // An open stream counts even when the session does not say it is recording, so it is never
    // left open by a stop.
    if (!session.isRecording() && !m_stream.isOpen()) {
        if (done)
            done();
        return;
    }
    // Stays set until finishStop(), through the end of the stream and the attribution, and makes
    // refuseWhileFinishing() turn down new recordings all that time.
    m_isStopping = true;
    m_stopWaiters.append(std::move(done));
    session.logDebugEvent(QStringLiteral("Stop pressed"));
    session.setAudioPipelineStatus(QStringLiteral("Stopping audio capture"));
    session.setTranscriptionStatus(QStringLiteral("Finishing transcription"));
    // Every buffer captured before the stop is in the stream once the capture has stopped.
    m_stream.stopCapture();
    session.logDebugEvent(QStringLiteral("AudioCapture stopped"));
    // The rest waits for this callback, because final segments can still come in while the stream
    // drains.
    m_stream.finish([this] { continueStopAfterStream(); });
}

void RecordingSession::continueStopAfterStream() {
    SessionStore& session = m_context.session;
    m_stream.release();
    m_context.memoryPoll.stop();

    if (m_startedAt) {
        // Runs from the opening of the stream to its end, so it includes the time spent loading
        // the diariser and finishing the transcription.
        const double duration = secondsBetween(*m_startedAt, m_context.services.clock->now());
        session.setRecordingDurationSeconds(duration);
        // Guards the division below against a zero duration, and against a negative one if the
        // clock was set back.
        if (duration > 0) {
            const double lastFinalEnd = m_speech.lastFinalEndTime();
            // With a last final segment ending at 45 s in a 60 s recording the factor is 45 / 60 =
            // 0.75; with no final segment the duration stands in for it and the factor is 1.
            const double recognised = lastFinalEnd > 0 ? lastFinalEnd : duration;
            session.setRealtimeFactor(recognised / duration);
        }
    }
    m_startedAt.reset();
    session.setRecordingStartedAt(std::nullopt);
    // The session stops showing a recording here, although a new one is still refused until the
    // attribution and the save are done.
    session.setIsRecording(false);
    session.setPartialSegment(QString());
    session.setAudioPipelineStatus(QStringLiteral("Idle"));
    session.setTranscriptionStatus(m_preparation.provider() ? QStringLiteral("Provider ready")
                                                            : QStringLiteral("Provider unavailable"));
    session.setWaveformSamples(SessionStore::restingWaveform());
    // Saving waits for this, so the history entry is written after the speakers have been
    // attributed.
    m_attribution.attributeRecording([this] { finishStop(); });
}

void RecordingSession::finishStop() {
    m_context.session.persistToHistory();
    autoEnhanceIfEnabled();
    // Cleared before the callbacks run, so one that starts the next recording is not refused
    // because of this stop.
    m_isStopping = false;
    // The exchange empties the member first, so a callback that calls stop() adds to a new list
    // rather than to the one being run.
    runAll(std::exchange(m_stopWaiters, {}));
}

void RecordingSession::autoEnhanceIfEnabled() {
    SessionStore& session = m_context.session;
    if (!m_context.services.settings->value(SettingsKeys::autoEnhanceOnStop))
        return;
    // Leaves alone a note that is being enhanced or already has a version, so stopping a continued
    // recording does not enhance it over the user's existing result.
    if (m_hasAutoEnhanced || session.isEnhancing() || session.task(SessionStore::Workflow::enhance).isRunning() ||
        !session.versions().isEmpty())
        return;
    // A recording in which nothing was recognised gives the model nothing to work on.
    if (session.displayTranscript().trimmed().isEmpty())
        return;
    m_hasAutoEnhanced = true;
    session.logDebugEvent(QStringLiteral("Auto-enhance on stop"));
    session.setEnhancementStatus(QStringLiteral("Enhancing automatically…"));
    // Until the run takes over the session's enhance slot, this task stands in for it, so a cancel in between
    // keeps the run from starting.
    const Task pending = Task::start();
    // Occupying the slot also makes the isRunning() test above hold back a second automatic run.
    session.setTask(SessionStore::Workflow::enhance, pending);
    EnhanceEntryPoint* entry = m_context.services.enhance;
    postTo(&m_context.owner, [entry, pending] {
        // `pending` is a copy of the task in the session's slot, so cancelling that one shows
        // here.
        if (pending.isCancelled())
            return;
        pending.finish();
        entry->start();
    });
}

} // namespace vantrel
