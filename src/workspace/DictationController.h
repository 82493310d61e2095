// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StopPhraseGate.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "enhance/EnhanceEntryPoint.h"
#include "speech/AudioSource.h"
#include "speech/RealtimeTranscriptionHandle.h"
#include "speech/TranscriptionEvent.h"
#include "speech/TranscriptionProvider.h"
#include "workspace/CapturedAudio.h"
#include "workspace/MemoryPoll.h"
#include "workspace/SpeakerDiarizer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class SessionStore;
class Settings;
class VoiceCommandStore;
struct PromptPreset;

/**
 * The workspace's recording controller: drives one recording from Record to a saved history item (speech
 * provider preparation, the realtime stream and its events, the audio handlers, the stop with its
 * measurements, speaker attribution, the history snapshot and the automatic enhance), the command
 * microphone, and the transcription of an imported audio file.
 *
 * Every outcome the clinician sees is written into the session (status lines, flags, metrics, debug-log
 * lines); the controller keeps only the per-recording bookkeeping no view shows.
 *
 * Threads: GUI thread only. Asynchronous operations return at once and call their optional `done` on the GUI
 * thread when they have ended; background reports (audio buffers, model progress) are queued to the GUI
 * thread before they touch the session. Work still queued when the controller is destroyed is dropped.
 */
class DictationController : public QObject {
    Q_OBJECT

public:
    /// Where recognised speech goes.
    enum class CaptureTarget { transcript, command };

    using Done = std::function<void()>;
    /// A model-preparation report: share done (none while unknown) and a status text.
    using ProgressHandler = std::function<void(std::optional<double> fraction, const QString& label)>;
    using ProviderResult = Result<std::shared_ptr<TranscriptionProvider>>;
    /// Creates and loads the speech provider; calls `done` on `context`'s thread. Reports may come from any thread.
    using ProviderLoader = std::function<void(QObject* context, const CancelToken& token, ProgressHandler progress,
                                              std::function<void(ProviderResult)> done)>;
    using DiarizerResult = Result<std::shared_ptr<SpeakerDiarizer>>;
    /// Creates and prepares the speaker diariser; calls `done` on `context`'s thread.
    using DiarizerLoader = std::function<void(QObject* context, std::function<void(DiarizerResult)> done)>;

    /// The neighbours the controller drives; the application passes the real ones, tests their own.
    struct Services {
        AudioSource* audio = nullptr; ///< not owned; outlives the controller
        ProviderLoader loadProvider;
        DiarizerLoader loadDiarizer; ///< the offline diariser (through the speech-model store of `settings`) when empty
        /// The prompt library's presets, for the prompt selection kept in step with it.
        std::function<QList<PromptPreset>()> promptLibrary;
        EnhanceEntryPoint* enhance = nullptr;       ///< not owned; runs the automatic enhance after a stop
        VoiceCommandStore* voiceCommands = nullptr; ///< not owned
        Settings* settings = nullptr;               ///< not owned
        MemoryPoll::Reader readResidentBytes;       ///< the kernel's figure when empty
        const Clock* clock = &Clock::system();
        /// The longest recording or imported file diarised, in 16 kHz samples.
        qsizetype capturedAudioLimitSamples = CapturedAudio::defaultLimitSamples;
    };

    DictationController(SessionStore& session, Services services, QObject* parent = nullptr);
    ~DictationController() override;

    /**
     * The status lines the workspace shows each time it comes on screen. They name the speech provider as it
     * is: ready once it exists, being prepared before.
     */
    void applyStartupStatus();
    /// Brings the speech provider into existence once; progress and outcome go to the session.
    void prepareProvider(Done done = {});
    /// Starts a recording into the transcript; ends when the microphone runs, or the start was refused or failed.
    /// Refused with a status line while the last Stop or import is still being finished.
    void start(Done done = {});
    /// Ends the recording: capture, stream, measurements, idle state, then the history snapshot and auto-enhance.
    void stop(Done done = {});
    /// Starts dictation into the note-command terminal.
    void startCommandMic(Done done = {});
    /// Ends command dictation and commits what was heard.
    void stopCommandMic(Done done = {});

    /**
     * Replaces the session with the transcript of the audio file at `filePath`, saved to the history; the
     * session's fileImport workflow until then (refused, like Record, while earlier work is finishing). With
     * speaker attribution on (the session's diarizationEnabled), the words are also attributed to speakers and a
     * "Diarized" version is added.
     */
    void importAudio(const QString& filePath, Done done = {});

    CaptureTarget captureTarget() const { return m_captureTarget; }
    bool hasProvider() const { return m_provider != nullptr; }
    bool isPreparingProvider() const { return m_isPreparingProvider; }
    bool hasOpenStream() const { return m_stream != nullptr; }
    bool isMemoryPollRunning() const { return m_memoryPoll.isRunning(); }
    bool hasDiarizer() const { return m_diarizer != nullptr; }

private:
    struct RecordingCounters {
        std::optional<QDateTime> recordingStartedAt;
        std::optional<QDateTime> firstAudioFrameAt;
        bool hasEmittedFirstTranscript = false;
        double lastFinalEndTime = 0;
        bool hasFiredStopCommand = false;
        bool hasAutoEnhanced = false;
        /// Holds back a final ending with the first words of the stop phrase until the next final shows
        /// whether the phrase is completed (it then never reaches the note) or not (it is committed).
        StopPhraseGate stopGate;
    };

    using ImportDone = std::function<void(Result<void>)>;
    /// The number of distinct speakers, or the diariser's failure; and the seconds it took.
    using DiarizationDone = std::function<void(Result<int> speakers, double seconds)>;

    void finishPreparation(const Task& task, QDateTime startedAt, ProviderResult result);
    void continueStart(Done done);
    void onStreamOpened(std::shared_ptr<RealtimeTranscriptionHandle> handle, Done done);
    void startMicrophone(const RealtimeTranscriptionHandle* opened, Done done);
    void failStart(const Error& error, Done done);
    void finishStop();
    void continueStopAfterStream();

    void openEventLoop(const std::shared_ptr<RealtimeTranscriptionHandle>& handle);
    void onStreamEnded(const RealtimeTranscriptionHandle* handle);
    /// Finishes the open stream and calls `then` once every event it produced has been handled.
    void finishStream(Done then);
    void releaseStream();
    /// Stops the capture and ends the open stream without waiting for its last events.
    void abandonStream();

    void handleTranscriptionEvent(const TranscriptionEvent& event);
    void handleCommandEvent(const TranscriptionEvent& event);
    void handleFinalSegment(const TranscriptSegment& segment);
    /// Commits a final segment that carries no stop command, with its status, log line and latency.
    void applyFinal(const TranscriptSegment& segment);
    /// Commits the held final, if any: the recording ended before the stop phrase was completed.
    void commitHeldFinal();
    void showPartial(const QString& text);
    /// Inserts the segment's text at the cursor and files the segment with the recording's measurements.
    void commitSegment(const TranscriptSegment& segment);
    void handleVoiceStopCommand(const QString& phrase);
    void recordFirstTranscriptLatency(const QString& text);

    void handleAudioFrames(const std::vector<float>& samples);
    void handleAudioLevel(float level);
    void forwardFrames(const std::vector<float>& samples);
    Result<void> startCapture();

    /// While the last Stop or import is still being finished, says so in the status line, calls `done` and
    /// returns true; `action` completes its sentence ("press Record").
    bool refuseWhileFinishing(const QString& action, const Done& done);
    /// The same for an import, which is also refused while recording.
    bool refuseImport(const Done& done);

    void continueImport(const QString& filePath, Done done);
    void transcribeFile(const QString& filePath, const CancelToken& token, ImportDone done);
    void transcribeFileWithSpeakers(const QString& filePath, const CancelToken& token, ImportDone done);
    void transcribeImportedWords(std::vector<float> samples, const CancelToken& token, ImportDone done);
    void diarizeImportedAudio(std::vector<float> samples, const CancelToken& token, ImportDone done);
    void finishImport(const QDateTime& startedAt, Result<void> outcome);
    void endImportProcessing();

    void loadDiarizerIfNeeded(Done done);
    void diarizeCapturedAudio(Done done);
    /// Diarises `samples` with `status` shown meanwhile, files the turns, and reports the outcome.
    void runDiarizer(std::vector<float> samples, const QString& status, const CancelToken& token, DiarizationDone done);
    void reportDiarizationSkipped();

    void autoEnhanceIfEnabled();
    void startMemoryPoll();
    void syncPromptSelection();

    SessionStore& m_session;
    Services m_services;
    MemoryPoll m_memoryPoll;

    CaptureTarget m_captureTarget = CaptureTarget::transcript;
    std::shared_ptr<TranscriptionProvider> m_provider;
    std::shared_ptr<RealtimeTranscriptionHandle> m_stream;
    bool m_streamEnded = false; ///< the open stream's events have all been delivered
    Done m_afterStreamFinished; ///< continuation of a stop waiting for the stream's last events
    bool m_isPreparingProvider = false;
    RecordingCounters m_counters;
    CapturedAudio m_capturedAudio;
    std::shared_ptr<SpeakerDiarizer> m_diarizer;
    bool m_isStopping = false;
    QList<Done> m_stopWaiters;
};

} // namespace vantrel
