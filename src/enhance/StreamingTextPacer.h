// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/StreamRateLimiter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * Paces streamed text on its way to a view: a text passes at once when the stream's rate limiter allows it;
 * otherwise the newest text is held and passed on as soon as the interval is over, so the view never
 * redraws more often than every 0.08 s and still ends on the last text. The end of a stream (no text) passes
 * at once and drops whatever was held. GUI thread only.
 */
class StreamingTextPacer : public QObject {
    Q_OBJECT

public:
    using Sink = std::function<void(const std::optional<QString>& text)>;

    explicit StreamingTextPacer(Sink sink, StreamRateLimiter::Uptime uptime = {}, QObject* parent = nullptr);

    void offer(const std::optional<QString>& text);
    bool isHolding() const { return m_held.has_value(); }

private:
    void passHeld();

    Sink m_sink;
    StreamRateLimiter m_limiter;
    QTimer m_timer;
    std::optional<QString> m_held;
};

} // namespace vantrel
