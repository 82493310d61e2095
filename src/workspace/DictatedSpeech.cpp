// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DictatedSpeech.h"

#include "commands/VoiceCommandStore.h"
#include "core/Format.h"
#include "session/SessionStore.h"
#include "workspace/MicrophoneStream.h"

namespace vantrel {

// Turns recogniser events into session state: partial text goes to the live line, finals go into
// the note at the cursor. handle() takes each event; a final passes through the stop-phrase gate,
// then applyFinal() and commitSegment(). The gate may keep a final back, and showPartial() then
// puts its words ahead of newer partials until the next final or commitHeldFinal() settles it.
// reset() belongs before each new recording, because the one-shot flags and the last end time
// otherwise carry over.
DictatedSpeech::DictatedSpeech(const DictationContext& context, const MicrophoneStream& stream, Done requestStop)
    : m_context(context), m_stream(stream), m_requestStop(std::move(requestStop)) {}

void DictatedSpeech::reset() {
    m_hasEmittedFirstTranscript = false;
    m_lastFinalEndTime = 0;
    m_hasFiredStopCommand = false;
    // Replacing the gate discards a held final without committing it, so commitHeldFinal() has to
    // come first when those words should reach the note.
    m_stopGate = StopPhraseGate();
}

void DictatedSpeech::handle(const TranscriptionEvent& event) {
    SessionStore& session = m_context.session;
    switch (event.kind()) {
    case TranscriptionEvent::Kind::partial:
        showPartial(event.partialText());
        session.setTranscriptionStatus(QStringLiteral("Receiving partial transcript"));
        recordFirstTranscriptLatency(event.partialText());
        break;
    case TranscriptionEvent::Kind::final:
        handleFinal(event.segment());
        break;
    case TranscriptionEvent::Kind::error:
        session.setTranscriptionStatus(QStringLiteral("Transcription error"));
        session.logDebugEvent(QStringLiteral("Transcription error: ") + event.error().message);
        break;
    case TranscriptionEvent::Kind::vadStart:
        session.logDebugEvent(QStringLiteral("VAD start"));
        break;
    case TranscriptionEvent::Kind::vadEnd:
        session.logDebugEvent(QStringLiteral("VAD end"));
        break;
    }
}

void DictatedSpeech::handleFinal(const TranscriptSegment& segment) {
    // The final supersedes the partial text on view. If the gate then holds words back, the
    // showPartial() call below puts them on the line again.
    m_context.session.setPartialSegment(QString());
    const StopPhraseGate::Step step = m_stopGate.take(segment, m_context.services.voiceCommands->items());
    for (const TranscriptSegment& passed : step.commit)
        applyFinal(passed);
    // The segment that carried the stop command is no final of its own: its words go in, unlogged and untimed.
    if (step.beforePhrase)
        commitSegment(*step.beforePhrase);
    // A completed stop phrase wins over held words; without one, the held words are shown alone
    // until a newer partial arrives.
    if (step.stopPhrase)
        handleStopPhrase(*step.stopPhrase);
    else if (m_stopGate.held())
        showPartial(QString());
}

void DictatedSpeech::applyFinal(const TranscriptSegment& segment) {
    commitSegment(segment);
    m_context.session.setTranscriptionStatus(QStringLiteral("Committed transcript segment"));
    m_context.session.logDebugEvent(QStringLiteral("Final transcript: ") + segment.text,
                                    SessionStore::LogVisibility::inAppOnly);
    recordFirstTranscriptLatency(segment.text);
}

void DictatedSpeech::commitHeldFinal() {
    if (std::optional<TranscriptSegment> held = m_stopGate.release())
        applyFinal(*held);
}

void DictatedSpeech::showPartial(const QString& text) {
    // Held words are still pending: they stay in view ahead of the newer partial text.
    const std::optional<TranscriptSegment>& heldFinal = m_stopGate.held();
    const QString held = heldFinal ? heldFinal->text : QString();
    // Held "stop" with partial "rec" shows "stop rec"; when either side is empty the other stands
    // alone, with no stray space.
    m_context.session.setPartialSegment(held.isEmpty() || text.isEmpty() ? held + text
                                                                         : held + QLatin1Char(' ') + text);
}

void DictatedSpeech::commitSegment(const TranscriptSegment& segment) {
    SessionStore& session = m_context.session;
    // The recogniser confirms an utterance a window at a time; what was said in one go is undone in one go.
    const std::function<double()>& pause = m_context.services.utterancePause;
    // With a last end of 12.0 s and a pause of 0.8 s, a segment starting at 12.4 joins the
    // previous undo step (gap 0.4), and one starting at 13.0 begins a new one. An end time of 0
    // counts as no timing, so the first final after reset() is a step of its own.
    const bool continuesUtterance =
        pause && m_lastFinalEndTime > 0 && segment.endTime > 0 && segment.startTime - m_lastFinalEndTime < pause();
    session.insertAtCursor(segment.text, continuesUtterance);
    QList<TranscriptSegment> recorded = session.recordedSegments();
    recorded.append(segment);
    session.setRecordedSegments(recorded);
    // The maximum keeps the mark from moving back when a segment has no end time or ends earlier
    // than one already committed.
    m_lastFinalEndTime = std::max(m_lastFinalEndTime, segment.endTime);
}

void DictatedSpeech::handleStopPhrase(const QString& phrase) {
    if (m_hasFiredStopCommand)
        return;
    // Set before the stop is requested, so a second stop phrase in the same recording does
    // nothing.
    m_hasFiredStopCommand = true;
    m_context.session.setTranscriptionStatus(QStringLiteral("Stopped by voice command"));
    m_context.session.logDebugEvent(QStringLiteral("Voice command: \"") + phrase + QStringLiteral("\" -> stop"));
    // Posted to the owner instead of called here, since this runs inside the handling of a
    // transcription event.
    postTo(&m_context.owner, m_requestStop);
}

void DictatedSpeech::recordFirstTranscriptLatency(const QString& text) {
    const std::optional<QDateTime> firstFrameAt = m_stream.firstFrameAt();
    // Blank text or a missing first-frame time leaves the flag unset, so a later transcript can
    // still give the measurement. Once taken, it stands until reset().
    if (m_hasEmittedFirstTranscript || text.trimmed().isEmpty() || !firstFrameAt)
        return;
    m_hasEmittedFirstTranscript = true;
    const double ms = double(firstFrameAt->msecsTo(m_context.services.clock->now()));
    m_context.session.setFirstPartialLatencyMs(ms);
    m_context.session.logDebugEvent(QStringLiteral("First transcript at ") + format::c("%.0f", ms) +
                                    QStringLiteral(" ms"));
}

} // namespace vantrel
