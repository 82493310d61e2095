// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/DictationContext.h"

namespace vantrel {

class DictatedSpeech;
class MicrophoneStream;
class RealtimeTranscriptionHandle;
class SpeakerAttribution;
class SpeechProviderPreparation;

/**
 * One recording into the transcript, from Record to a saved history item: the microphone access, the
 * provider, the stream and the capture on the way in; on Stop the stream's last words, the measurements,
 * the idle state, speaker attribution, the history snapshot and the automatic enhance.
 */
class RecordingSession {
public:
    using Done = DictationServices::Done;

    /// The parts it drives are not owned and outlive it.
    RecordingSession(const DictationContext& context, SpeechProviderPreparation& preparation,
                     SpeakerAttribution& attribution, MicrophoneStream& stream, DictatedSpeech& speech);

    /// Starts a recording; ends when the microphone runs, or the start was refused or failed.
    void start(Done done);
    /// Ends the recording; a stop while one is under way waits for it.
    void stop(Done done);

    /// While the last Stop or import is still being finished, says so in the status line, calls `done` and
    /// returns true; `action` completes its sentence ("press Record").
    bool refuseWhileFinishing(const QString& action, const Done& done);

private:
    void continueStart(Done done);
    void onStreamOpened(std::shared_ptr<RealtimeTranscriptionHandle> handle, Done done);
    void startMicrophone(const RealtimeTranscriptionHandle* opened, Done done);
    void failStart(const Error& error, Done done);
    void continueStopAfterStream();
    void finishStop();
    void autoEnhanceIfEnabled();

    DictationContext m_context;
    SpeechProviderPreparation& m_preparation;
    SpeakerAttribution& m_attribution;
    MicrophoneStream& m_stream;
    DictatedSpeech& m_speech;
    std::optional<QDateTime> m_startedAt;
    bool m_hasAutoEnhanced = false;
    bool m_isStopping = false;
    QList<Done> m_stopWaiters;
};

} // namespace vantrel
