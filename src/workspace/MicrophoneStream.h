// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/RealtimeTranscriptionHandle.h"
#include "speech/TranscriptionEvent.h"
#include "workspace/DictationContext.h"

#include <vector>

namespace vantrel {

class SpeakerAttribution;

/**
 * The microphone's audio into the open realtime stream, and the stream's events out to where recognised
 * speech goes: the transcript or the note-command terminal. One stream is open at a time.
 *
 * Threads: the stream and the session are touched on the owner's thread only; a source calling from a thread
 * of its own has its buffers posted there.
 */
class MicrophoneStream {
public:
    using Done = DictationServices::Done;
    using EventHandler = std::function<void(const TranscriptionEvent& event)>;

    /// Where recognised speech goes.
    enum class Target { transcript, command };

    struct Handlers {
        EventHandler transcript;
        EventHandler command;
        /// Runs each time the stream is released, before it is.
        Done beforeRelease;
    };

    /// `attribution` keeps the captured audio of a recording; not owned.
    MicrophoneStream(const DictationContext& context, SpeakerAttribution& attribution, Handlers handlers);

    Target target() const { return m_target; }
    /// Every event handled from now on goes to `target`.
    void setTarget(Target target) { m_target = target; }

    /// Takes `handle` as the open stream; its events are consumed once consumeEvents() is called.
    void adopt(std::shared_ptr<RealtimeTranscriptionHandle> handle);
    void consumeEvents();
    bool isOpen() const { return m_handle != nullptr; }
    const RealtimeTranscriptionHandle* handle() const { return m_handle.get(); }

    /// Starts the microphone capture, its buffers to the open stream and its levels to the session's waveform.
    Result<void> startCapture();
    void stopCapture();
    /// When the first buffer of the open stream arrived, if one did.
    const std::optional<QDateTime>& firstFrameAt() const { return m_firstFrameAt; }

    /// Finishes the open stream and calls `then` once every event it produced has been handled.
    void finish(Done then);
    /// Lets go of the stream: nothing it still produces is handled.
    void release();
    /// Stops the capture and ends the open stream without waiting for its last events.
    void abandon();
    /// Stops the delivery of the open stream's events, for a controller that is going.
    void detach();

private:
    void onEnded(const RealtimeTranscriptionHandle* handle);
    void handleFrames(const std::vector<float>& samples);
    void handleLevel(float level);
    void forwardFrames(const std::vector<float>& samples);

    DictationContext m_context;
    SpeakerAttribution& m_attribution;
    Handlers m_handlers;
    Target m_target = Target::transcript;
    std::shared_ptr<RealtimeTranscriptionHandle> m_handle;
    bool m_ended = false; ///< the open stream's events have all been delivered
    Done m_afterFinished; ///< continuation of a finish waiting for the stream's last events
    std::optional<QDateTime> m_firstFrameAt;
};

} // namespace vantrel
