// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DictationController.h"

#include "commands/VoiceCommandStore.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/AudioFileDecoder.h"
#include "platform/MicrophonePermission.h"
#include "platform/ResidentMemory.h"
#include "records/PromptPreset.h"
#include "session/SessionStore.h"
#include "speech/TranscriptionError.h"
#include "workspace/OfflineSpeakerDiarizer.h"
#include "workspace/PromptMenuText.h"
#include "workspace/SpeakerTurns.h"

#include <QFileInfo>
#include <QThread>

namespace vantrel {

namespace {

constexpr double kStreamSampleRate = 16000;

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

void runAll(QList<DictationController::Done> callbacks) {
    for (const DictationController::Done& callback : callbacks) {
        if (callback)
            callback();
    }
}

} // namespace

DictationController::DictationController(SessionStore& session, Services services, QObject* parent)
    : QObject(parent),
      m_session(session),
      m_services(std::move(services)),
      m_memoryPoll(m_services.readResidentBytes ? m_services.readResidentBytes : MemoryPoll::Reader(&ResidentMemory::currentBytes)),
      m_capturedAudio(m_services.capturedAudioLimitSamples) {
    if (!m_services.loadDiarizer) {
        m_services.loadDiarizer = [settings = m_services.settings](QObject* context, auto done) {
            OfflineSpeakerDiarizer::prepare(*settings, context, std::move(done));
        };
    }
    Q_ASSERT(m_services.audio && m_services.loadProvider && m_services.enhance && m_services.voiceCommands && m_services.settings);
}

DictationController::~DictationController() {
    // Nothing may call back into a controller that is gone; the work it started for the session stops.
    m_session.cancelTask(SessionStore::Workflow::diarization);
    m_session.cancelTask(SessionStore::Workflow::fileImport);
    m_services.audio->stop();
    if (m_stream)
        m_stream->events().detach();
}

// MARK: - Speech provider

void DictationController::applyStartupStatus() {
    m_session.setAudioPipelineStatus(QStringLiteral("UI ready"));
    if (m_provider) {
        m_session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        m_session.setParakeetModelStatus(QStringLiteral("Loaded"));
    } else {
        m_session.setTranscriptionStatus(QStringLiteral("Preparing Parakeet provider"));
        m_session.setParakeetModelStatus(QStringLiteral("Loading model"));
    }
}

void DictationController::prepareProvider(Done done) {
    syncPromptSelection();
    if (m_provider || m_isPreparingProvider) {
        if (done)
            done();
        return;
    }
    m_isPreparingProvider = true;
    m_session.setModelPrepState(ModelPrepState::preparing(std::nullopt, QStringLiteral("Preparing speech model…")));
    m_session.setParakeetModelStatus(QStringLiteral("Loading Parakeet TDT v3"));
    m_session.setTranscriptionStatus(QStringLiteral("Downloading/loading model"));
    m_session.logDebugEvent(QStringLiteral("Preparing Parakeet provider"));
    const QDateTime startedAt = m_services.clock->now();

    // The banner's stop action cancels the session's preparation task; a caller that started one keeps it.
    Task task = m_session.task(SessionStore::Workflow::modelPrep);
    if (!task.isRunning()) {
        task = Task::start();
        m_session.setTask(SessionStore::Workflow::modelPrep, task);
    }
    SessionStore* session = &m_session;
    // Reports come from the loader's threads; one that arrives after the preparation ended is dropped.
    ProgressHandler progress = [session](std::optional<double> fraction, const QString& label) {
        postTo(session, [session, fraction, label] {
            if (session->modelPrepState().kind == ModelPrepState::Kind::preparing)
                session->setModelPrepState(ModelPrepState::preparing(fraction, label));
        });
    };
    m_services.loadProvider(this, task.token(), std::move(progress),
                            [this, task, startedAt, done = std::move(done)](ProviderResult result) {
                                finishPreparation(task, startedAt, std::move(result));
                                if (done)
                                    done();
                            });
}

void DictationController::finishPreparation(const Task& task, QDateTime startedAt, ProviderResult result) {
    m_isPreparingProvider = false;
    if (result.ok() && !task.isCancelled()) {
        m_provider = std::move(result).value();
        const double elapsed = secondsBetween(startedAt, m_services.clock->now());
        m_session.setModelLoadSeconds(elapsed);
        m_session.setAneEngaged(true);
        m_session.setModelPrepState(ModelPrepState::ready());
        m_session.setParakeetModelStatus(QStringLiteral("Loaded"));
        m_session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        m_session.logDebugEvent(QStringLiteral("Parakeet provider ready in ") + format::c("%.2f", elapsed) +
                                QStringLiteral(" s"));
        task.finish();
        return;
    }
    // A cancelled download surfaces as a failed model load, so the task's own state decides.
    const bool cancelled = task.isCancelled() || (!result.ok() && result.error().isCancellation());
    const QString description = result.ok() ? Error::cancelled().message : result.error().message;
    // The banner names what went wrong (not pinned, checksum, network, disk space), as the model store said it.
    m_session.setModelPrepState(ModelPrepState::failed(
        cancelled ? QStringLiteral("Download stopped. The speech model is needed to transcribe; retry when you're ready.")
                  : QStringLiteral("Couldn't prepare the speech model. ") + TranscriptionError::modelLoadCause(result.error())));
    m_session.setParakeetModelStatus(cancelled ? QStringLiteral("Download stopped") : QStringLiteral("Load failed"));
    m_session.setTranscriptionStatus(QStringLiteral("Provider failed to initialize"));
    m_session.logDebugEvent(QStringLiteral("Parakeet provider failed: ") + description);
    task.finish();
}

void DictationController::syncPromptSelection() {
    const QList<PromptPreset> presets = m_services.promptLibrary ? m_services.promptLibrary() : QList<PromptPreset>();
    // Before the speech provider is prepared, an empty library leaves the offered prompts as they were.
    if (!presets.isEmpty())
        PromptMenuText::syncSelection(m_session, presets);
}

// MARK: - Recording start

bool DictationController::refuseWhileFinishing(const QString& action, const Done& done) {
    if (!m_isStopping && !m_session.isFinishingRecording())
        return false;
    // A new recording would open while the last one is still being attributed and saved: one patient at a time.
    const bool importing = m_session.task(SessionStore::Workflow::fileImport).isRunning();
    m_session.setAudioPipelineStatus(importing ? QStringLiteral("Transcribing an imported file — %1 when it is done").arg(action)
                                               : QStringLiteral("Saving the last recording — %1 again in a moment").arg(action));
    m_session.logDebugEvent(QStringLiteral("Refused: the last %1 is still being finished")
                                .arg(importing ? QStringLiteral("import") : QStringLiteral("recording")));
    if (done)
        done();
    return true;
}

void DictationController::start(Done done) {
    m_session.logDebugEvent(QStringLiteral("Record pressed"));
    if (refuseWhileFinishing(QStringLiteral("press Record"), done))
        return;
    m_session.setAudioPipelineStatus(QStringLiteral("Requesting microphone access"));
    if (!m_services.audio->requestMicrophoneAccess()) {
        m_session.setAudioPipelineStatus(MicrophonePermission::deniedStatus());
        m_session.logDebugEvent(MicrophonePermission::deniedLogLine());
        if (done)
            done();
        return;
    }
    prepareProvider([this, done = std::move(done)]() mutable { continueStart(std::move(done)); });
}

void DictationController::continueStart(Done done) {
    if (refuseWhileFinishing(QStringLiteral("press Record"), done))
        return;
    if (!m_provider) {
        if (m_isPreparingProvider) {
            m_session.setAudioPipelineStatus(QStringLiteral("Preparing speech model — try again in a moment"));
            m_session.logDebugEvent(
                QStringLiteral("Record deferred: Parakeet model still downloading/loading (~450 MB on first run)"));
        } else {
            m_session.setAudioPipelineStatus(QStringLiteral("Speech model unavailable — the banner above says why; press Retry there"));
            m_session.logDebugEvent(
                QStringLiteral("Record aborted: Parakeet provider unavailable (model download/load failed)"));
        }
        if (done)
            done();
        return;
    }
    m_session.setAudioPipelineStatus(QStringLiteral("Starting audio capture"));
    m_session.setTranscriptionStatus(QStringLiteral("Opening realtime stream"));
    m_captureTarget = CaptureTarget::transcript;
    m_provider->startRealtime(this, [this, done = std::move(done)](
                                        Result<std::shared_ptr<RealtimeTranscriptionHandle>> opened) mutable {
        if (!opened.ok()) {
            failStart(opened.error(), std::move(done));
            return;
        }
        onStreamOpened(std::move(opened).value(), std::move(done));
    });
}

void DictationController::onStreamOpened(std::shared_ptr<RealtimeTranscriptionHandle> handle, Done done) {
    m_stream = std::move(handle);
    m_streamEnded = false;
    m_session.setParakeetModelStatus(QStringLiteral("Loaded"));
    m_session.setTranscriptionStatus(QStringLiteral("Streaming to Parakeet"));
    m_session.setAudioPipelineStatus(QStringLiteral("Microphone active"));
    m_session.setIsRecording(true);

    // A new recording continues the note at its cursor; only the measurements start afresh.
    m_session.setPartialSegment(QString());
    m_session.resetMetrics();
    const QDateTime now = m_services.clock->now();
    m_counters = RecordingCounters{};
    m_counters.recordingStartedAt = now;
    m_session.setRecordingStartedAt(now);
    m_capturedAudio.reset();

    startMemoryPoll();
    m_session.logDebugEvent(QStringLiteral("Parakeet stream started"));
    // The events are consumed before the first frame reaches the stream, and a stop while the diariser is
    // still being prepared finds the stream's end.
    openEventLoop(m_stream);
    const RealtimeTranscriptionHandle* opened = m_stream.get();
    loadDiarizerIfNeeded([this, opened, done = std::move(done)]() mutable { startMicrophone(opened, std::move(done)); });
}

void DictationController::startMicrophone(const RealtimeTranscriptionHandle* opened, Done done) {
    // Stopped while the diariser was being prepared: the microphone stays off.
    if (m_stream.get() != opened || m_isStopping) {
        if (done)
            done();
        return;
    }
    const Result<void> started = startCapture();
    if (!started.ok()) {
        failStart(started.error(), std::move(done));
        return;
    }
    m_session.logDebugEvent(QStringLiteral("AudioCapture started"));
    if (done)
        done();
}

void DictationController::failStart(const Error& error, Done done) {
    m_session.setIsRecording(false);
    m_session.setAudioPipelineStatus(QStringLiteral("Start failed"));
    m_session.setTranscriptionStatus(QStringLiteral("Unable to start transcription"));
    m_session.logDebugEvent(QStringLiteral("Recording start failed: ") + error.message);
    // Nothing of the failed start keeps running: the capture, the poll and the stream all return to idle.
    abandonStream();
    m_memoryPoll.stop();
    m_counters.recordingStartedAt.reset();
    m_session.setRecordingStartedAt(std::nullopt);
    if (done)
        done();
}

Result<void> DictationController::startCapture() {
    return m_services.audio->start([this](const std::vector<float>& samples) { handleAudioFrames(samples); },
                                   [this](float level) { handleAudioLevel(level); });
}

// MARK: - Stop

void DictationController::stop(Done done) {
    if (m_isStopping) {
        m_stopWaiters.append(std::move(done));
        return;
    }
    if (!m_session.isRecording() && !m_stream) {
        if (done)
            done();
        return;
    }
    m_isStopping = true;
    m_stopWaiters.append(std::move(done));
    m_session.logDebugEvent(QStringLiteral("Stop pressed"));
    m_session.setAudioPipelineStatus(QStringLiteral("Stopping audio capture"));
    m_session.setTranscriptionStatus(QStringLiteral("Finishing transcription"));
    m_services.audio->stop();
    m_session.logDebugEvent(QStringLiteral("AudioCapture stopped"));
    // Buffers captured before the stop are still queued to this thread: let them reach the stream first.
    postTo(this, [this] {
        finishStream([this] { continueStopAfterStream(); });
    });
}

void DictationController::continueStopAfterStream() {
    releaseStream();
    m_memoryPoll.stop();

    if (m_counters.recordingStartedAt) {
        const double duration = secondsBetween(*m_counters.recordingStartedAt, m_services.clock->now());
        m_session.setRecordingDurationSeconds(duration);
        if (duration > 0) {
            const double recognised = m_counters.lastFinalEndTime > 0 ? m_counters.lastFinalEndTime : duration;
            m_session.setRealtimeFactor(recognised / duration);
        }
    }
    m_counters.recordingStartedAt.reset();
    m_counters.firstAudioFrameAt.reset();
    m_session.setRecordingStartedAt(std::nullopt);
    m_session.setIsRecording(false);
    m_session.setPartialSegment(QString());
    m_session.setAudioPipelineStatus(QStringLiteral("Idle"));
    m_session.setTranscriptionStatus(m_provider ? QStringLiteral("Provider ready") : QStringLiteral("Provider unavailable"));
    m_session.setWaveformSamples(SessionStore::restingWaveform());
    diarizeCapturedAudio([this] { finishStop(); });
}

void DictationController::finishStop() {
    m_session.persistToHistory();
    autoEnhanceIfEnabled();
    m_isStopping = false;
    runAll(std::exchange(m_stopWaiters, {}));
}

void DictationController::autoEnhanceIfEnabled() {
    if (!m_services.settings->value(SettingsKeys::autoEnhanceOnStop))
        return;
    if (m_counters.hasAutoEnhanced || m_session.isEnhancing() ||
        m_session.task(SessionStore::Workflow::enhance).isRunning() || !m_session.versions().isEmpty())
        return;
    if (m_session.displayTranscript().trimmed().isEmpty())
        return;
    m_counters.hasAutoEnhanced = true;
    m_session.logDebugEvent(QStringLiteral("Auto-enhance on stop"));
    m_session.setEnhancementStatus(QStringLiteral("Enhancing automatically…"));
    // Until the run takes over the session's enhance slot, this task stands in for it, so a cancel in between
    // keeps the run from starting.
    const Task pending = Task::start();
    m_session.setTask(SessionStore::Workflow::enhance, pending);
    EnhanceEntryPoint* entry = m_services.enhance;
    postTo(this, [entry, pending] {
        if (pending.isCancelled())
            return;
        pending.finish();
        entry->start();
    });
}

// MARK: - Command microphone

void DictationController::startCommandMic(Done done) {
    if (m_session.isRecording() || m_session.isCommandRecording()) {
        if (done)
            done();
        return;
    }
    m_session.logDebugEvent(QStringLiteral("Command mic pressed"));
    if (!m_services.audio->requestMicrophoneAccess()) {
        m_session.logDebugEvent(QStringLiteral("Command mic: microphone permission denied"));
        if (done)
            done();
        return;
    }
    prepareProvider([this, done = std::move(done)]() mutable {
        if (!m_provider) {
            m_session.logDebugEvent(QStringLiteral("Command mic deferred: Parakeet model not ready"));
            if (done)
                done();
            return;
        }
        m_captureTarget = CaptureTarget::command;
        m_provider->startRealtime(this, [this, done = std::move(done)](
                                            Result<std::shared_ptr<RealtimeTranscriptionHandle>> opened) mutable {
            Result<void> started = opened.ok() ? Result<void>() : Result<void>(opened.error());
            if (opened.ok()) {
                m_stream = std::move(opened).value();
                m_streamEnded = false;
                m_session.setIsCommandRecording(true);
                m_session.setCommandPartial(QString());
                m_session.logDebugEvent(QStringLiteral("Command stream started"));
                openEventLoop(m_stream);
                started = startCapture();
            }
            if (!started.ok()) {
                m_session.logDebugEvent(QStringLiteral("Command mic start failed: ") + started.error().message);
                abandonStream();
                m_session.setIsCommandRecording(false);
                m_captureTarget = CaptureTarget::transcript;
            }
            if (done)
                done();
        });
    });
}

void DictationController::stopCommandMic(Done done) {
    if (!m_session.isCommandRecording()) {
        if (done)
            done();
        return;
    }
    m_session.logDebugEvent(QStringLiteral("Command mic stop"));
    m_services.audio->stop();
    postTo(this, [this, done = std::move(done)]() mutable {
        finishStream([this, done = std::move(done)] {
            releaseStream();
            if (!m_session.commandPartial().isEmpty()) {
                m_session.appendCommandText(m_session.commandPartial());
                m_session.setCommandPartial(QString());
            }
            m_session.setIsCommandRecording(false);
            m_captureTarget = CaptureTarget::transcript;
            m_session.setWaveformSamples(SessionStore::restingWaveform());
            if (done)
                done();
        });
    });
}

// MARK: - Audio-file import

void DictationController::importAudio(const QString& filePath, Done done) {
    if (refuseImport(done))
        return;
    prepareProvider([this, filePath, done = std::move(done)]() mutable {
        if (!m_provider) {
            m_session.logDebugEvent(QStringLiteral("Import aborted: Parakeet provider unavailable"));
            if (done)
                done();
            return;
        }
        continueImport(filePath, std::move(done));
    });
}

bool DictationController::refuseImport(const Done& done) {
    if (m_session.isRecording()) {
        m_session.logDebugEvent(QStringLiteral("Import aborted: stop recording first"));
        if (done)
            done();
        return true;
    }
    return refuseWhileFinishing(QStringLiteral("import the file"), done);
}

void DictationController::continueImport(const QString& filePath, Done done) {
    // The provider was prepared meanwhile: a recording may have begun, or be finishing, since the press.
    if (refuseImport(done))
        return;
    // The note on screen goes to the history first, as at quit; nothing is being finished, so the reset goes ahead.
    m_session.saveUnsavedNote();
    m_session.resetSession();
    // The import is the session's workflow until its snapshot is saved, so no other patient's session can
    // take its place meanwhile.
    const Task task = Task::start();
    m_session.setTask(SessionStore::Workflow::fileImport, task);
    m_session.setIsProcessing(true);
    const QString fileName = QFileInfo(filePath).fileName();
    m_session.setTranscriptionStatus(QStringLiteral("Transcribing ") + fileName);
    // A file name may name the patient: it stays in the in-app log.
    m_session.logDebugEvent(QStringLiteral("Importing audio file: ") + fileName, SessionStore::LogVisibility::inAppOnly);
    const QDateTime startedAt = m_services.clock->now();
    startMemoryPoll();
    loadDiarizerIfNeeded([this, filePath, startedAt, task, done = std::move(done)]() mutable {
        ImportDone finished = [this, startedAt, task, done = std::move(done)](Result<void> outcome) {
            finishImport(startedAt, std::move(outcome));
            task.finish();
            if (done)
                done();
        };
        if (m_session.diarizationEnabled() && m_diarizer)
            transcribeFileWithSpeakers(filePath, task.token(), std::move(finished));
        else
            transcribeFile(filePath, task.token(), std::move(finished));
    });
}

void DictationController::transcribeFile(const QString& filePath, const CancelToken& token, ImportDone done) {
    m_provider->transcribe(filePath, this, token,
                           [this, done = std::move(done)](Result<BatchTranscription> transcription) {
                               if (!transcription.ok()) {
                                   done(transcription.error());
                                   return;
                               }
                               const QList<TranscriptSegment>& segments = transcription.value().segments;
                               if (!joinedTranscriptText(segments).trimmed().isEmpty()) {
                                   QList<TranscriptSegment> recorded = m_session.recordedSegments();
                                   for (const TranscriptSegment& segment : segments) {
                                       m_session.insertAtCursor(segment.text);
                                       recorded.append(segment);
                                   }
                                   m_session.setRecordedSegments(recorded);
                               }
                               done({});
                           });
}

void DictationController::transcribeFileWithSpeakers(const QString& filePath, const CancelToken& token, ImportDone done) {
    // Only audio short enough to attribute is decoded whole; a longer file takes the plain road, recognised
    // while it is decoded, so it is never held in memory at all.
    const double attributableSeconds = std::min(double(m_services.capturedAudioLimitSamples) / AudioFileDecoder::sampleRate,
                                                AudioFileDecoder::defaultMaxDurationSeconds);
    runInBackground<Result<DecodedAudio>>(
        this, token,
        [filePath, attributableSeconds](const CancelToken& token) {
            return AudioFileDecoder::decode(filePath, token.flag(), attributableSeconds);
        },
        [this, filePath, token, done = std::move(done)](Result<DecodedAudio> audio) mutable {
            if (!audio.ok() && AudioFileDecoder::isTooLong(audio.error())) {
                reportDiarizationSkipped();
                return transcribeFile(filePath, token, std::move(done));
            }
            if (!audio.ok())
                return done(audio.error());
            if (audio.value().samples.empty())
                return done({});
            transcribeImportedWords(std::move(audio).value().samples, token, std::move(done));
        });
}

void DictationController::transcribeImportedWords(std::vector<float> samples, const CancelToken& token, ImportDone done) {
    std::vector<float> forRecognition = samples; // the diariser hears the same audio afterwards
    m_provider->transcribeWords(
        std::move(forRecognition), this, token,
        [this, token, samples = std::move(samples), done = std::move(done)](Result<QList<TranscriptSegment>> words) mutable {
            if (!words.ok())
                return done(words.error());
            if (words.value().isEmpty())
                return done({});
            QStringList texts;
            for (const TranscriptSegment& word : words.value())
                texts.append(word.text);
            m_session.insertAtCursor(texts.join(QLatin1Char(' ')));
            m_session.setRecordedSegments(words.value());
            diarizeImportedAudio(std::move(samples), token, std::move(done));
        });
}

void DictationController::diarizeImportedAudio(std::vector<float> samples, const CancelToken& token, ImportDone done) {
    runDiarizer(std::move(samples), QStringLiteral("Diarizing imported audio"), token,
                [this, done = std::move(done)](Result<int> speakers, double) {
                    // A diarisation failure keeps the plain transcript and does not fail the import.
                    if (!speakers.ok())
                        m_session.logDebugEvent(QStringLiteral("File diarization failed — keeping plain transcript: ") +
                                                speakers.error().message);
                    else
                        m_session.logDebugEvent(QStringLiteral("File diarization done — ") +
                                                QString::number(speakers.value()) + QStringLiteral(" speaker(s)"));
                    done({});
                });
}

void DictationController::finishImport(const QDateTime& startedAt, Result<void> outcome) {
    if (!outcome.ok()) {
        m_session.setTranscriptionStatus(QStringLiteral("Import failed"));
        // The decoder's description names the file, which is patient data: it stays in the in-app log.
        m_session.logDebugEvent(QStringLiteral("Import failed: ") + outcome.error().message,
                                SessionStore::LogVisibility::inAppOnly);
        endImportProcessing();
        return;
    }
    if (m_session.transcriptText().trimmed().isEmpty()) {
        m_session.setTranscriptionStatus(QStringLiteral("No speech found in file"));
        m_session.logDebugEvent(QStringLiteral("Import produced no transcript"));
        endImportProcessing();
        return;
    }
    // For an import the duration is the processing time, and the factor is audio seconds per second of it.
    const double elapsed = secondsBetween(startedAt, m_services.clock->now());
    m_session.setRecordingDurationSeconds(elapsed);
    const QList<TranscriptSegment>& segments = m_session.recordedSegments();
    if (!segments.isEmpty() && elapsed > 0 && segments.last().endTime > 0)
        m_session.setRealtimeFactor(segments.last().endTime / elapsed);
    m_session.setTranscriptionStatus(QStringLiteral("Imported file transcribed"));
    m_session.logDebugEvent(QStringLiteral("Import complete in ") + format::c("%.2f", elapsed) + QStringLiteral(" s"));
    m_session.persistToHistory();
    endImportProcessing();
}

void DictationController::endImportProcessing() {
    m_memoryPoll.stop();
    m_session.setIsProcessing(false);
}

// MARK: - Speaker attribution

void DictationController::loadDiarizerIfNeeded(Done done) {
    if (!m_session.diarizationEnabled() || m_diarizer) {
        if (done)
            done();
        return;
    }
    m_session.setDiarizationStatus(QStringLiteral("Loading diarizer model"));
    m_session.logDebugEvent(QStringLiteral("Loading offline diarizer"));
    m_services.loadDiarizer(this, [this, done = std::move(done)](DiarizerResult prepared) {
        if (prepared.ok()) {
            m_diarizer = std::move(prepared).value();
            m_session.setDiarizationModelLoadSeconds(m_diarizer->modelLoadDuration());
            m_session.setDiarizationStatus(QStringLiteral("Diarizer ready"));
            m_session.logDebugEvent(QStringLiteral("Diarizer ready in ") + format::c("%.2f", m_diarizer->modelLoadDuration()) +
                                    QStringLiteral(" s"));
        } else {
            m_session.setDiarizationEnabled(false);
            m_session.setDiarizationStatus(QStringLiteral("Diarizer load failed"));
            m_session.logDebugEvent(QStringLiteral("Diarizer load failed — disabling: ") + prepared.error().message);
        }
        if (done)
            done();
    });
}

void DictationController::diarizeCapturedAudio(Done done) {
    if (!m_session.diarizationEnabled() || !m_diarizer) {
        done();
        return;
    }
    if (m_capturedAudio.overflowed()) {
        reportDiarizationSkipped();
        done();
        return;
    }
    if (m_capturedAudio.isEmpty()) {
        done();
        return;
    }
    // The dictation is saved to its own item before the attribution starts, and the attribution is the
    // session's workflow until it has updated that item: no other patient's session can take its place.
    m_session.persistToHistory();
    const Task task = Task::start();
    m_session.setTask(SessionStore::Workflow::diarization, task);
    runDiarizer(m_capturedAudio.take(), QStringLiteral("Diarizing captured audio"), task.token(),
                [this, task, done = std::move(done)](Result<int> speakers, double seconds) {
                    task.finish();
                    if (!speakers.ok())
                        m_session.logDebugEvent(QStringLiteral("Diarization failed: ") + speakers.error().message);
                    else
                        m_session.logDebugEvent(QStringLiteral("Diarization done in ") + format::c("%.2f", seconds) +
                                                QStringLiteral(" s — ") + QString::number(speakers.value()) +
                                                QStringLiteral(" speaker(s)"));
                    done();
                });
}

void DictationController::runDiarizer(std::vector<float> samples, const QString& status, const CancelToken& token,
                                      DiarizationDone done) {
    m_session.setDiarizationStatus(status);
    m_session.logDebugEvent(QStringLiteral("Running diarizer over ") + QString::number(samples.size()) +
                            QStringLiteral(" frames"));
    const QDateTime startedAt = m_services.clock->now();
    const std::shared_ptr<SpeakerDiarizer> diarizer = m_diarizer;
    diarizer->diarize(std::move(samples), this, token,
                      [this, diarizer, startedAt, done = std::move(done)](Result<QList<SpeakerSegment>> turns) {
                          const QDateTime now = m_services.clock->now();
                          const double seconds = secondsBetween(startedAt, now);
                          m_session.setDiarizationDurationSeconds(seconds);
                          if (!turns.ok()) {
                              m_session.setDiarizationStatus(QStringLiteral("Diarization failed"));
                              done(turns.error(), seconds);
                              return;
                          }
                          done(applySpeakerTurns(m_session, turns.value(), diarizer->id(), now), seconds);
                      });
}

void DictationController::reportDiarizationSkipped() {
    // Past the bound nothing was kept (or is diarised), so a long consultation never exhausts memory.
    const QString minutes = QString::number(m_capturedAudio.limitMinutes());
    m_session.setDiarizationStatus(QStringLiteral("Diarization skipped — recording over ") + minutes + QStringLiteral(" min"));
    m_session.logDebugEvent(QStringLiteral("Diarization skipped: the recording is longer than the ") + minutes +
                            QStringLiteral("-minute limit for speaker attribution"));
}

// MARK: - Stream and events

void DictationController::openEventLoop(const std::shared_ptr<RealtimeTranscriptionHandle>& handle) {
    const RealtimeTranscriptionHandle* key = handle.get();
    handle->events().consume(
        this, [this](TranscriptionEvent event) { handleTranscriptionEvent(event); },
        [this, key] { onStreamEnded(key); });
}

void DictationController::onStreamEnded(const RealtimeTranscriptionHandle* handle) {
    if (handle != m_stream.get())
        return;
    m_streamEnded = true;
    if (Done then = std::exchange(m_afterStreamFinished, {}))
        then();
}

void DictationController::finishStream(Done then) {
    if (!m_stream) {
        then();
        return;
    }
    m_stream->finish();
    if (m_streamEnded) {
        m_session.logDebugEvent(QStringLiteral("Parakeet stream finished"));
        then();
        return;
    }
    // The recogniser delivers its last segments after finish(); the queue closes behind them.
    m_afterStreamFinished = [this, then = std::move(then)] {
        m_session.logDebugEvent(QStringLiteral("Parakeet stream finished"));
        then();
    };
}

void DictationController::abandonStream() {
    m_services.audio->stop();
    if (m_stream)
        m_stream->finish();
    releaseStream();
}

void DictationController::releaseStream() {
    commitHeldFinal();
    if (m_stream)
        m_stream->events().detach();
    m_stream.reset();
    m_streamEnded = false;
    m_afterStreamFinished = nullptr;
}

void DictationController::handleTranscriptionEvent(const TranscriptionEvent& event) {
    if (m_captureTarget == CaptureTarget::command) {
        handleCommandEvent(event);
        return;
    }
    switch (event.kind()) {
    case TranscriptionEvent::Kind::partial:
        showPartial(event.partialText());
        m_session.setTranscriptionStatus(QStringLiteral("Receiving partial transcript"));
        recordFirstTranscriptLatency(event.partialText());
        break;
    case TranscriptionEvent::Kind::final:
        handleFinalSegment(event.segment());
        break;
    case TranscriptionEvent::Kind::error:
        m_session.setTranscriptionStatus(QStringLiteral("Transcription error"));
        m_session.logDebugEvent(QStringLiteral("Transcription error: ") + event.error().message);
        break;
    case TranscriptionEvent::Kind::vadStart:
        m_session.logDebugEvent(QStringLiteral("VAD start"));
        break;
    case TranscriptionEvent::Kind::vadEnd:
        m_session.logDebugEvent(QStringLiteral("VAD end"));
        break;
    }
}

void DictationController::handleCommandEvent(const TranscriptionEvent& event) {
    if (event.kind() == TranscriptionEvent::Kind::partial) {
        m_session.setCommandPartial(event.partialText());
    } else if (event.kind() == TranscriptionEvent::Kind::final) {
        m_session.setCommandPartial(QString());
        m_session.appendCommandText(event.segment().text);
    }
}

void DictationController::handleFinalSegment(const TranscriptSegment& segment) {
    m_session.setPartialSegment(QString());
    const StopPhraseGate::Step step = m_counters.stopGate.take(segment, m_services.voiceCommands->items());
    for (const TranscriptSegment& passed : step.commit)
        applyFinal(passed);
    if (step.stopPhrase)
        handleVoiceStopCommand(*step.stopPhrase);
    else if (m_counters.stopGate.held())
        showPartial(QString());
}

void DictationController::applyFinal(const TranscriptSegment& segment) {
    commitSegment(segment);
    m_session.setTranscriptionStatus(QStringLiteral("Committed transcript segment"));
    m_session.logDebugEvent(QStringLiteral("Final transcript: ") + segment.text,
                            SessionStore::LogVisibility::inAppOnly);
    recordFirstTranscriptLatency(segment.text);
}

void DictationController::commitHeldFinal() {
    if (std::optional<TranscriptSegment> held = m_counters.stopGate.release())
        applyFinal(*held);
}

void DictationController::showPartial(const QString& text) {
    // Held words are still pending: they stay in view ahead of the newer partial text.
    const std::optional<TranscriptSegment>& heldFinal = m_counters.stopGate.held();
    const QString held = heldFinal ? heldFinal->text : QString();
    m_session.setPartialSegment(held.isEmpty() || text.isEmpty() ? held + text : held + QLatin1Char(' ') + text);
}

void DictationController::commitSegment(const TranscriptSegment& segment) {
    m_session.insertAtCursor(segment.text);
    QList<TranscriptSegment> recorded = m_session.recordedSegments();
    recorded.append(segment);
    m_session.setRecordedSegments(recorded);
    m_counters.lastFinalEndTime = std::max(m_counters.lastFinalEndTime, segment.endTime);
}

void DictationController::handleVoiceStopCommand(const QString& phrase) {
    if (m_counters.hasFiredStopCommand)
        return;
    m_counters.hasFiredStopCommand = true;
    m_session.setTranscriptionStatus(QStringLiteral("Stopped by voice command"));
    m_session.logDebugEvent(QStringLiteral("Voice command: \"") + phrase + QStringLiteral("\" -> stop"));
    postTo(this, [this] { stop(); });
}

void DictationController::recordFirstTranscriptLatency(const QString& text) {
    if (m_counters.hasEmittedFirstTranscript || text.trimmed().isEmpty() || !m_counters.firstAudioFrameAt)
        return;
    m_counters.hasEmittedFirstTranscript = true;
    const double ms = double(m_counters.firstAudioFrameAt->msecsTo(m_services.clock->now()));
    m_session.setFirstPartialLatencyMs(ms);
    m_session.logDebugEvent(QStringLiteral("First transcript at ") + format::c("%.0f", ms) + QStringLiteral(" ms"));
}

// MARK: - Audio

// The stream and the session are touched on this thread only. The microphone capture already calls on it, so
// its buffers are taken at once; a source calling from a thread of its own has them posted here.
void DictationController::handleAudioFrames(const std::vector<float>& samples) {
    if (QThread::currentThread() == thread())
        forwardFrames(samples);
    else
        postTo(this, [this, samples] { forwardFrames(samples); });
}

void DictationController::handleAudioLevel(float level) {
    SessionStore* session = &m_session;
    if (QThread::currentThread() == thread())
        session->pushWaveformSample(level);
    else
        postTo(session, [session, level] { session->pushWaveformSample(level); });
}

void DictationController::forwardFrames(const std::vector<float>& samples) {
    if (!m_stream)
        return;
    if (!m_counters.firstAudioFrameAt)
        m_counters.firstAudioFrameAt = m_services.clock->now();
    if (m_session.diarizationEnabled())
        m_capturedAudio.append(samples);
    m_session.setAudioPipelineStatus(QStringLiteral("Streaming ") + QString::number(samples.size()) +
                                     QStringLiteral(" frames"));
    const Result<void> appended = m_stream->append(samples, kStreamSampleRate);
    if (!appended.ok()) {
        m_session.logDebugEvent(QStringLiteral("Stream error: ") + appended.error().message);
        m_session.setAudioPipelineStatus(QStringLiteral("Stream error"));
    }
}

void DictationController::startMemoryPoll() {
    SessionStore* session = &m_session;
    m_memoryPoll.start(m_session.peakResidentBytes(), [session](quint64 peak) { session->setPeakResidentBytes(peak); });
}

} // namespace vantrel
