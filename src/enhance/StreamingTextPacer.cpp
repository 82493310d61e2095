// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamingTextPacer.h"

#include <cmath>

namespace vantrel {

StreamingTextPacer::StreamingTextPacer(Sink sink, StreamRateLimiter::Uptime uptime, QObject* parent)
    : QObject(parent), m_sink(std::move(sink)), m_limiter(StreamRateLimiter::streamInterval, std::move(uptime)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(int(std::ceil(m_limiter.minInterval() * 1000)));
    m_timer.callOnTimeout(this, &StreamingTextPacer::passHeld);
}

void StreamingTextPacer::offer(const std::optional<QString>& text) {
    if (!text) {
        m_timer.stop();
        m_held.reset();
        m_sink(std::nullopt);
        return;
    }
    if (m_timer.isActive()) {
        m_held = text;
        return;
    }
    if (m_limiter.shouldEmit()) {
        m_held.reset();
        m_sink(text);
        return;
    }
    m_held = text;
    m_timer.start();
}

void StreamingTextPacer::passHeld() {
    if (!m_held)
        return;
    // A timer may fire a hair early; the limiter has the last word, and the held text waits one more round.
    if (!m_limiter.shouldEmit()) {
        m_timer.start();
        return;
    }
    m_sink(std::exchange(m_held, std::nullopt));
}

} // namespace vantrel
