// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/AudioFileImport.h"
#include "workspace/CommandDictation.h"
#include "workspace/DictatedSpeech.h"
#include "workspace/DictationContext.h"
#include "workspace/MicrophoneStream.h"
#include "workspace/RecordingSession.h"
#include "workspace/SpeakerAttribution.h"
#include "workspace/SpeechProviderPreparation.h"

#include <QObject>
#include <QString>

namespace vantrel {

class SessionStore;

/**
 * The workspace's recording controller: drives one recording from Record to a saved history item, the command
 * microphone, and the transcription of an imported audio file. It is the front of the parts that do the work:
 * the speech provider's preparation, the recording session, the microphone stream, the dictated speech with its
 * stop phrase, command dictation, the audio import and speaker attribution.
 *
 * Every outcome the clinician sees is written into the session (status lines, flags, metrics, debug-log
 * lines); the parts keep only the per-recording bookkeeping no view shows.
 *
 * Threads: GUI thread only. Asynchronous operations return at once and call their optional `done` on the GUI
 * thread when they have ended; background reports (audio buffers, model progress) are queued to the GUI
 * thread before they touch the session. Work still queued when the controller is destroyed is dropped.
 */
class DictationController : public QObject {
    Q_OBJECT

public:
    /// Where recognised speech goes.
    using CaptureTarget = MicrophoneStream::Target;
    using Done = DictationServices::Done;
    using ProgressHandler = DictationServices::ProgressHandler;
    using ProviderResult = DictationServices::ProviderResult;
    using ProviderLoader = DictationServices::ProviderLoader;
    using DiarizerResult = DictationServices::DiarizerResult;
    using DiarizerLoader = DictationServices::DiarizerLoader;
    using Services = DictationServices;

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

    CaptureTarget captureTarget() const { return m_stream.target(); }
    bool hasProvider() const { return m_preparation.provider() != nullptr; }
    bool isPreparingProvider() const { return m_preparation.isPreparing(); }
    bool hasOpenStream() const { return m_stream.isOpen(); }
    bool isMemoryPollRunning() const { return m_memoryPoll.isRunning(); }
    bool hasDiarizer() const { return m_attribution.hasDiarizer(); }

private:
    Services m_services;
    MemoryPoll m_memoryPoll;
    DictationContext m_context;
    SpeechProviderPreparation m_preparation;
    SpeakerAttribution m_attribution;
    MicrophoneStream m_stream;
    DictatedSpeech m_speech;
    RecordingSession m_recording;
    CommandDictation m_command;
    AudioFileImport m_import;
};

} // namespace vantrel
