// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>

#include <functional>

namespace vantrel {

/**
 * Passes streamed text on at most once per minimum interval; the first request always passes. A producer
 * asks after each piece it appended and, on true, hands on the whole text so far. Thread-safe: two
 * producers sharing one limiter never both pass within one interval.
 */
class StreamRateLimiter {
public:
    /// Monotonic seconds; the default is the system's steady clock.
    using Uptime = std::function<double()>;

    static constexpr double streamInterval = 0.08; ///< seconds between partial texts of a model stream

    explicit StreamRateLimiter(double minInterval, Uptime uptime = {});

    /// True when the caller may pass its text on now; the time is then recorded.
    bool shouldEmit();
    /// Counts the interval from now, as if a text had just passed: for a caller whose text reached its reader
    /// later than it was let through.
    void restart();

    double minInterval() const { return m_minInterval; }

private:
    const double m_minInterval;
    Uptime m_uptime;
    QMutex m_lock;
    double m_lastEmit; // guarded by m_lock
};

} // namespace vantrel
