// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MicrophoneStream.h"

#include "session/SessionStore.h"
#include "workspace/SpeakerAttribution.h"

namespace vantrel {

// Carries captured audio into one realtime stream and routes the stream's events to the transcript
// or the command handler. A stream is adopted first; startCapture() then feeds it through a
// CaptureHandOver shared with the audio callbacks. Wakes from the hand-over lead to
// collectCaptured(), which passes its contents to apply() at a limited rate, and endHandOver()
// takes in the remainder. finish() waits for the event queue to close, while release() drops the
// stream at once.
MicrophoneStream::MicrophoneStream(const DictationContext& context, SpeakerAttribution& attribution, Handlers handlers)
    : m_context(context), m_attribution(attribution), m_handlers(std::move(handlers)) {
    m_collectPause.setSingleShot(true);
    m_collectPause.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early, and so collect more often
    m_collectPause.setInterval(collectIntervalMs);
    m_collectPause.callOnTimeout([this] { collectCaptured(); });
}

MicrophoneStream::~MicrophoneStream() {
    // The capture thread never wakes a stream that is gone.
    if (m_handOver)
        m_handOver->close();
}

void MicrophoneStream::adopt(std::shared_ptr<RealtimeTranscriptionHandle> handle) {
    m_handle = std::move(handle);
    m_ended = false;
    m_firstFrameAt.reset();
}

void MicrophoneStream::consumeEvents() {
    // The raw pointer serves only as an identity: onEnded() compares it with the open stream, so
    // the end of a replaced handle is ignored.
    const RealtimeTranscriptionHandle* key = m_handle.get();
    m_handle->events().consume(
        &m_context.owner,
        [this](TranscriptionEvent event) {
            if (m_target == Target::command)
                m_handlers.command(event);
            else
                m_handlers.transcript(event);
        },
        [this, key] { onEnded(key); });
}

void MicrophoneStream::onEnded(const RealtimeTranscriptionHandle* handle) {
    if (handle != m_handle.get())
        return;
    m_ended = true;
    // The exchange empties m_afterFinished before the call, so the continuation runs once and may
    // itself release the stream.
    if (Done then = std::exchange(m_afterFinished, {}))
        then();
}

void MicrophoneStream::finish(Done then) {
    if (!m_handle) {
        then();
        return;
    }
    endHandOver();
    m_handle->finish();
    // The queue may have closed before finish() was called. onEnded() has then already run, and a
    // continuation stored now would wait for a call that has passed.
    if (m_ended) {
        m_context.session.logDebugEvent(QStringLiteral("Parakeet stream finished"));
        then();
        return;
    }
    // The recogniser delivers its last segments after finish(); the queue closes behind them.
    m_afterFinished = [this, then = std::move(then)] {
        m_context.session.logDebugEvent(QStringLiteral("Parakeet stream finished"));
        then();
    };
}

void MicrophoneStream::abandon() {
    stopCapture();
    if (m_handle)
        m_handle->finish();
    release();
}

void MicrophoneStream::release() {
    // Draining comes first, so beforeRelease() runs with the captured audio applied and m_handle
    // still set. A finish that is still waiting is dropped below without its continuation being
    // called.
    endHandOver();
    m_handlers.beforeRelease();
    detach();
    m_handle.reset();
    m_ended = false;
    m_firstFrameAt.reset();
    m_afterFinished = nullptr;
}

void MicrophoneStream::detach() {
    if (m_handle)
        m_handle->events().detach();
}

std::optional<QDateTime> MicrophoneStream::firstFrameAt() const {
    return m_handOver ? m_handOver->firstFrameAt() : m_firstFrameAt;
}

Result<void> MicrophoneStream::startCapture() {
    endHandOver();
    // The wake is posted to the pause timer, which lives and dies with this stream.
    auto handOver = std::make_shared<CaptureHandOver>(
        m_handle, *m_context.services.clock, [this] { postTo(&m_collectPause, [this] { collectCaptured(); }); });
    m_handOver = handOver;
    m_shownStatus = ShownStatus::none;
    // Both callbacks hold their own reference to the hand-over, so it stays alive for them even
    // after m_handOver is reset.
    return m_context.services.audio->start(
        [handOver](const std::vector<float>& samples) { handOver->takeFrames(samples); },
        [handOver](float level) { handOver->takeLevel(level); });
}

void MicrophoneStream::stopCapture() {
    m_context.services.audio->stop();
    endHandOver();
}

void MicrophoneStream::collectCaptured() {
    // A wake left over from an earlier capture waits for the pause like any other.
    if (!m_handOver || m_collectPause.isActive())
        return;
    const CaptureHandOver::Collected collected = m_handOver->collect();
    if (collected.isEmpty())
        return; // the next buffer wakes this thread again
    apply(collected, true);
    // Wakes during this pause are skipped without loss, since the timeout collects again: buffers
    // arriving 10 and 30 ms after a collection are taken together at about 50 ms.
    m_collectPause.start();
}

void MicrophoneStream::endHandOver() {
    if (!m_handOver)
        return;
    // Closed before the last collection so that nothing is handed over behind it.
    m_handOver->close();
    m_collectPause.stop();
    apply(m_handOver->collect(), false);
    m_firstFrameAt = m_handOver->firstFrameAt();
    m_handOver.reset();
}

void MicrophoneStream::apply(const CaptureHandOver::Collected& collected, bool showStatus) {
    SessionStore& session = m_context.session;
    if (!collected.samples.empty())
        m_attribution.keepRecorded(collected.samples);
    if (!collected.levels.empty())
        session.pushWaveformSamples(collected.levels);
    if (collected.failure)
        session.logDebugEvent(QStringLiteral("Stream error: ") + collected.failure->message);
    if (!showStatus || !collected.appended)
        return;
    // Said when streaming starts and when it fails or recovers, never per buffer.
    const ShownStatus status = collected.lastAppendFailed ? ShownStatus::failing : ShownStatus::streaming;
    if (status == m_shownStatus)
        return;
    m_shownStatus = status;
    session.setAudioPipelineStatus(status == ShownStatus::failing ? QStringLiteral("Stream error")
                                                                  : QStringLiteral("Streaming audio"));
}

} // namespace vantrel
