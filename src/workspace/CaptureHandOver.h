// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "speech/RealtimeTranscriptionHandle.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

/**
 * The capture thread's side of one open stream. Each buffer goes into the stream right there, so recognition
 * never waits for the GUI thread; what the GUI thread needs of it (the levels, the samples kept for speaker
 * attribution, a failed append) is held here until the GUI thread collects it. When the first buffer came can be
 * read at any time.
 *
 * Threads: takeLevel() and takeFrames() on the capture thread; the rest on the GUI thread. `wake`
 * runs on the capture thread when something arrives and the GUI thread has not been asked yet; it is not asked
 * again until a collect() has found nothing, so the GUI thread decides how often it comes.
 *
 * close() ends the hand-over: once it has returned no append is running and none follows. A buffer that
 * arrives later (a source still delivering after its stop) reaches nothing, so no buffer meets a stream that
 * is finished or released.
 */
class CaptureHandOver {
public:
    /// What the capture thread handed over since the last collect().
    struct Collected {
        std::vector<float> levels;
        std::vector<float> samples;    ///< every appended buffer, in order, for speaker attribution
        std::optional<Error> failure;  ///< the latest append that failed
        bool appended = false;         ///< at least one buffer was handed to the stream
        bool lastAppendFailed = false; ///< the stream refused the newest buffer

        bool isEmpty() const { return levels.empty() && !appended && !failure; }
    };

    /// `clock` stamps the first buffer on the capture thread; it must be safe to read there.
    CaptureHandOver(std::shared_ptr<RealtimeTranscriptionHandle> handle, const Clock& clock,
                    std::function<void()> wake);
    CaptureHandOver(const CaptureHandOver&) = delete;
    CaptureHandOver& operator=(const CaptureHandOver&) = delete;

    void takeLevel(float level);
    /// Appends `samples` to the stream at 16 kHz, unless closed.
    void takeFrames(const std::vector<float>& samples);

    /// Takes everything held; an empty result lets the next buffer wake the GUI thread again.
    Collected collect();
    /// When the first buffer arrived on the capture thread; none before it.
    std::optional<QDateTime> firstFrameAt() const;
    /// Lets go of the stream and stops waking; what is held can still be collected.
    void close();

private:
    /// Wakes the GUI thread unless it was already asked; the caller holds m_mutex.
    void wakeOnce();

    const Clock& m_clock;
    mutable std::mutex m_mutex;
    std::shared_ptr<RealtimeTranscriptionHandle> m_handle; // guarded by m_mutex; none once closed
    std::function<void()> m_wake;                          // guarded by m_mutex
    Collected m_held;                                      // guarded by m_mutex
    std::optional<QDateTime> m_firstFrameAt;               // guarded by m_mutex
    bool m_woken = false;                                  // guarded by m_mutex
};

} // namespace vantrel
