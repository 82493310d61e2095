// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StopPhraseGate.h"
#include "records/TranscriptSegment.h"
#include "speech/TranscriptionEvent.h"
#include "workspace/DictationContext.h"

namespace vantrel {

class MicrophoneStream;

/**
 * What the recogniser hears during a recording, into the note: partial text on view, finals committed at the
 * cursor and filed with the recording's segments, the stop phrase taken out and acted on once, and the
 * latency of the first transcript.
 */
class DictatedSpeech {
public:
    using Done = DictationServices::Done;

    /// `stream` gives the first buffer's time; `requestStop` ends the recording when the stop phrase is heard.
    DictatedSpeech(const DictationContext& context, const MicrophoneStream& stream, Done requestStop);

    /// Starts afresh for a new recording; anything held is dropped.
    void reset();
    void handle(const TranscriptionEvent& event);
    /// Commits the held final, if any: the recording ended before the stop phrase was completed.
    void commitHeldFinal();
    /// The end of the latest final, in seconds of the recording; 0 before the first.
    double lastFinalEndTime() const { return m_lastFinalEndTime; }

private:
    void handleFinal(const TranscriptSegment& segment);
    /// Commits a final segment that carries no stop command, with its status, log line and latency.
    void applyFinal(const TranscriptSegment& segment);
    void showPartial(const QString& text);
    /// Inserts the segment's text at the cursor and files the segment with the recording's measurements.
    void commitSegment(const TranscriptSegment& segment);
    void handleStopPhrase(const QString& phrase);
    void recordFirstTranscriptLatency(const QString& text);

    DictationContext m_context;
    const MicrophoneStream& m_stream;
    Done m_requestStop;
    bool m_hasEmittedFirstTranscript = false;
    double m_lastFinalEndTime = 0;
    bool m_hasFiredStopCommand = false;
    /// Holds back a final ending with the first words of the stop phrase until the next final shows
    /// whether the phrase is completed (it then never reaches the note) or not (it is committed).
    StopPhraseGate m_stopGate;
};

} // namespace vantrel
