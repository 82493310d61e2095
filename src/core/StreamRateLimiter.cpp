// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StreamRateLimiter.h"

#include <chrono>
#include <limits>

namespace vantrel {

namespace {

// Lets a caller through once the interval since the last recorded time has passed, checking and
// recording under one lock so that two callers cannot share an interval.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

StreamRateLimiter::StreamRateLimiter(double minInterval, Uptime uptime)
    : m_minInterval(minInterval), m_uptime(uptime ? std::move(uptime) : Uptime(steadySeconds)),
      m_lastEmit(std::numeric_limits<double>::lowest()) {}

bool StreamRateLimiter::shouldEmit() {
    const double now = m_uptime();
    QMutexLocker lock(&m_lock);
    // Subtracting the lowest double would overflow to infinity, which still compares correctly.
    if (now - m_lastEmit >= m_minInterval) {
        // Refused calls leave the time alone: with 0.08, a pass at 1.00 refuses 1.05 but admits
        // 1.09.
        m_lastEmit = now;
        return true;
    }
    return false;
}

void StreamRateLimiter::restart() {
    const double now = m_uptime();
    QMutexLocker lock(&m_lock);
    m_lastEmit = now;
}

} // namespace vantrel
