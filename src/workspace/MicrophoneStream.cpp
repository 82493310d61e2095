// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MicrophoneStream.h"

#include "session/SessionStore.h"
#include "workspace/SpeakerAttribution.h"

#include <QThread>

namespace vantrel {

namespace {

constexpr double kStreamSampleRate = 16000;

} // namespace

MicrophoneStream::MicrophoneStream(const DictationContext& context, SpeakerAttribution& attribution, Handlers handlers)
    : m_context(context), m_attribution(attribution), m_handlers(std::move(handlers)) {}

void MicrophoneStream::adopt(std::shared_ptr<RealtimeTranscriptionHandle> handle) {
    m_handle = std::move(handle);
    m_ended = false;
    m_firstFrameAt.reset();
}

void MicrophoneStream::consumeEvents() {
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
    if (Done then = std::exchange(m_afterFinished, {}))
        then();
}

void MicrophoneStream::finish(Done then) {
    if (!m_handle) {
        then();
        return;
    }
    m_handle->finish();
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

Result<void> MicrophoneStream::startCapture() {
    return m_context.services.audio->start([this](const std::vector<float>& samples) { handleFrames(samples); },
                                           [this](float level) { handleLevel(level); });
}

void MicrophoneStream::stopCapture() { m_context.services.audio->stop(); }

// The microphone capture already calls on the owner's thread, so its buffers are taken at once.
void MicrophoneStream::handleFrames(const std::vector<float>& samples) {
    if (QThread::currentThread() == m_context.owner.thread())
        forwardFrames(samples);
    else
        postTo(&m_context.owner, [this, samples] { forwardFrames(samples); });
}

void MicrophoneStream::handleLevel(float level) {
    SessionStore* session = &m_context.session;
    if (QThread::currentThread() == m_context.owner.thread())
        session->pushWaveformSample(level);
    else
        postTo(session, [session, level] { session->pushWaveformSample(level); });
}

void MicrophoneStream::forwardFrames(const std::vector<float>& samples) {
    if (!m_handle)
        return;
    if (!m_firstFrameAt)
        m_firstFrameAt = m_context.services.clock->now();
    m_attribution.keepRecorded(samples);
    SessionStore& session = m_context.session;
    session.setAudioPipelineStatus(QStringLiteral("Streaming ") + QString::number(samples.size()) +
                                   QStringLiteral(" frames"));
    const Result<void> appended = m_handle->append(samples, kStreamSampleRate);
    if (!appended.ok()) {
        session.logDebugEvent(QStringLiteral("Stream error: ") + appended.error().message);
        session.setAudioPipelineStatus(QStringLiteral("Stream error"));
    }
}

} // namespace vantrel
