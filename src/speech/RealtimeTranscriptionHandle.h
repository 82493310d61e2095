// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/EventQueue.h"
#include "core/Result.h"
#include "speech/TranscriptionEvent.h"

#include <vector>

namespace vantrel {

/**
 * One open streaming session of a speech engine, shared (std::shared_ptr) by its opener and its consumer.
 *
 * Calling order: the consumer calls events().consume() and, once, finish() on the GUI thread; append() for
 * every captured chunk, in capture order, on the GUI thread or the capture's own thread, one call at a time and
 * none once finish() has been called. The engine works on a thread of its own and pushes its events into
 * events(), which buffers without limit; after finish() has completed the engine closes the queue, so the
 * consumer's finished callback marks the end of the session. An engine's events form the sequence: any
 * partial and final events, then at most one error, then the end.
 */
class RealtimeTranscriptionHandle {
public:
    virtual ~RealtimeTranscriptionHandle();

    RealtimeTranscriptionHandle(const RealtimeTranscriptionHandle&) = delete;
    RealtimeTranscriptionHandle& operator=(const RealtimeTranscriptionHandle&) = delete;

    /// The session's event stream, for one consumer; engines push into the same queue.
    EventQueue<TranscriptionEvent> events() const { return m_events; }

    /**
     * Feeds one chunk of mono 32-bit float samples at `sampleRate` Hz (the microphone capture delivers 16,000).
     * Returns without waiting for recognition; fails when the audio cannot be accepted (for instance
     * TranscriptionError::audioFormatUnsupported).
     */
    virtual Result<void> append(std::vector<float> samples, double sampleRate) = 0;

    /// Ends the session without waiting; a failure while finishing arrives as an error event, then the queue closes.
    virtual void finish() = 0;

protected:
    RealtimeTranscriptionHandle() = default;

private:
    EventQueue<TranscriptionEvent> m_events;
};

} // namespace vantrel
