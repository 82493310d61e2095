// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/RealtimeTranscriptionHandle.h"
#include "speech/TranscriptionEvent.h"
#include "workspace/CaptureHandOver.h"
#include "workspace/DictationContext.h"

#include <QTimer>

namespace vantrel {

class SpeakerAttribution;

/**
 * The microphone's audio into the open realtime stream, and the stream's events out to where recognised
 * speech goes: the transcript or the note-command terminal. One stream is open at a time.
 *
 * Threads: the capture thread appends each buffer to the stream itself (CaptureHandOver), so recognition never
 * waits for the owner's thread. Everything else (the session, the events, finishing and releasing the stream)
 * happens on the owner's thread, which collects the levels and the samples kept for speaker attribution at most
 * once every collectIntervalMs.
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

    /// The shortest time between two collections of what the capture thread handed over.
    static constexpr int collectIntervalMs = 50;

    /// `attribution` keeps the captured audio of a recording; not owned.
    MicrophoneStream(const DictationContext& context, SpeakerAttribution& attribution, Handlers handlers);
    ~MicrophoneStream();
    MicrophoneStream(const MicrophoneStream&) = delete;
    MicrophoneStream& operator=(const MicrophoneStream&) = delete;

    Target target() const { return m_target; }
    /// Every event handled from now on goes to `target`.
    void setTarget(Target target) { m_target = target; }

    /// Takes `handle` as the open stream; its events are consumed once consumeEvents() is called.
    void adopt(std::shared_ptr<RealtimeTranscriptionHandle> handle);
    void consumeEvents();
    bool isOpen() const { return m_handle != nullptr; }
    const RealtimeTranscriptionHandle* handle() const { return m_handle.get(); }

    /// Starts the microphone capture, its buffers to the open stream and its levels to the session's waveform.
    /// The pipeline status says "Streaming audio" once the first buffer is in, and "Stream error" while the
    /// stream refuses them.
    Result<void> startCapture();
    /// Stops the capture and takes in everything it handed over: no buffer reaches the stream after this.
    void stopCapture();
    /// When the first buffer of the open stream arrived on the capture thread, if one did; known at once, before
    /// the next collection.
    std::optional<QDateTime> firstFrameAt() const;

    /// Finishes the open stream and calls `then` once every event it produced has been handled.
    void finish(Done then);
    /// Lets go of the stream: nothing it still produces is handled.
    void release();
    /// Stops the capture and ends the open stream without waiting for its last events.
    void abandon();
    /// Stops the delivery of the open stream's events, for a controller that is going.
    void detach();

private:
    enum class ShownStatus { none, streaming, failing };

    void onEnded(const RealtimeTranscriptionHandle* handle);
    /// Takes in what the capture thread handed over, then pauses collectIntervalMs before the next collection.
    void collectCaptured();
    /// Closes the capture's hand-over and takes in what it still holds, without a status line.
    void endHandOver();
    void apply(const CaptureHandOver::Collected& collected, bool showStatus);

    DictationContext m_context;
    SpeakerAttribution& m_attribution;
    Handlers m_handlers;
    Target m_target = Target::transcript;
    std::shared_ptr<RealtimeTranscriptionHandle> m_handle;
    bool m_ended = false;                        ///< the open stream's events have all been delivered
    Done m_afterFinished;                        ///< continuation of a finish waiting for the stream's last events
    std::optional<QDateTime> m_firstFrameAt;     ///< kept from the last hand-over once it has ended
    std::shared_ptr<CaptureHandOver> m_handOver; ///< the running capture's; none while it is stopped
    QTimer m_collectPause;                       ///< runs from one collection to the next allowed one
    ShownStatus m_shownStatus = ShownStatus::none;
};

} // namespace vantrel
