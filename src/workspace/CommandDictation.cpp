// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CommandDictation.h"

#include "session/SessionStore.h"
#include "workspace/MicrophoneStream.h"
#include "workspace/SpeechProviderPreparation.h"

namespace vantrel {

// Runs dictation into the command line over the microphone stream it is given. start() goes
// through its checks, prepares the provider, opens a realtime stream and only then starts capture;
// handle() turns the stream's events into command text, and stop() finishes the stream and puts
// the shared state back. The session's isCommandRecording flag decides whether stop() has anything
// to do. `done` runs on every way out, without saying whether the step succeeded.
void CommandDictation::start(Done done) {
    SessionStore& session = m_context.session;
    if (session.isRecording() || session.isCommandRecording()) {
        if (done)
            done();
        return;
    }
    session.logDebugEvent(QStringLiteral("Command mic pressed"));
    if (!m_context.services.audio->requestMicrophoneAccess()) {
        session.logDebugEvent(QStringLiteral("Command mic: microphone permission denied"));
        if (done)
            done();
        return;
    }
    m_preparation.prepare([this, done = std::move(done)]() mutable {
        SessionStore& session = m_context.session;
        TranscriptionProvider* provider = m_preparation.provider();
        if (!provider) {
            session.logDebugEvent(QStringLiteral("Command mic deferred: Parakeet model not ready"));
            if (done)
                done();
            return;
        }
        // The stream points at the command line from here on, so both the failure branch below and
        // stop() have to set the target back to transcript.
        m_stream.setTarget(MicrophoneStream::Target::command);
        provider->startRealtime(
            &m_context.owner,
            [this, done = std::move(done)](Result<std::shared_ptr<RealtimeTranscriptionHandle>> opened) mutable {
                SessionStore& session = m_context.session;
                // A stream that did not open and a capture that did not start end in the same
                // result, so one branch below cleans up after both.
                Result<void> started = opened.ok() ? Result<void>() : Result<void>(opened.error());
                if (opened.ok()) {
                    m_stream.adopt(std::move(opened).value());
                    session.setIsCommandRecording(true);
                    session.setCommandPartial(QString());
                    session.logDebugEvent(QStringLiteral("Command stream started"));
                    m_stream.consumeEvents();
                    started = m_stream.startCapture();
                }
                if (!started.ok()) {
                    session.logDebugEvent(QStringLiteral("Command mic start failed: ") + started.error().message);
                    m_stream.abandon();
                    session.setIsCommandRecording(false);
                    m_stream.setTarget(MicrophoneStream::Target::transcript);
                }
                if (done)
                    done();
            });
    });
}

void CommandDictation::stop(Done done) {
    SessionStore& session = m_context.session;
    if (!session.isCommandRecording()) {
        if (done)
            done();
        return;
    }
    session.logDebugEvent(QStringLiteral("Command mic stop"));
    // Capture ends before the stream is finished, and the stream is released only once finish()
    // has called back.
    m_stream.stopCapture();
    m_stream.finish([this, done = std::move(done)] {
        SessionStore& session = m_context.session;
        m_stream.release();
        // Words still held as a partial when the stream ends would be lost, so they are committed
        // as they stand. A final event has already cleared its partial, which keeps the same words
        // from being added twice.
        if (!session.commandPartial().isEmpty()) {
            session.appendCommandText(session.commandPartial());
            session.setCommandPartial(QString());
        }
        session.setIsCommandRecording(false);
        m_stream.setTarget(MicrophoneStream::Target::transcript);
        session.setWaveformSamples(SessionStore::restingWaveform());
        if (done)
            done();
    });
}

// A partial replaces the one before it, while a final segment clears it and is appended for good.
// Events of other kinds are ignored.
void CommandDictation::handle(const TranscriptionEvent& event) {
    SessionStore& session = m_context.session;
    if (event.kind() == TranscriptionEvent::Kind::partial) {
        session.setCommandPartial(event.partialText());
    } else if (event.kind() == TranscriptionEvent::Kind::final) {
        session.setCommandPartial(QString());
        session.appendCommandText(event.segment().text);
    }
}

} // namespace vantrel
