// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/StreamRateLimiter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

/**
 * Carries the growing text of a stream from the thread that produces it to a sink on the pacer's thread (the
 * GUI thread), with at most one post pending. A producer offers the whole text so far after every piece; a text
 * is taken when the minimum interval has passed since the last one was taken or reached the sink, so the sink
 * hears at most once per interval however fast the stream comes and however late the post is handled. A text
 * taken while the one before still waits replaces it: the sink gets the newer text, once. The first text is
 * taken at once; what comes within an interval waits for the next piece (the stream's end brings the whole).
 * With an interval of 0 every text is taken, and the pacer only coalesces.
 *
 * offer() may be called from any thread, also once the pacer is gone (it then does nothing); the sink, and
 * passAtOnce(), run on the pacer's thread.
 */
class StreamingTextPacer : public QObject {
public:
    using Sink = std::function<void(const QString& text)>;
    /// The producer's end of the pacer: callable from any thread, and safe to keep past the pacer's end.
    using Offer = std::function<void(const QString& textSoFar)>;

    StreamingTextPacer(Sink sink, double minInterval, StreamRateLimiter::Uptime uptime = {}, QObject* parent = nullptr);
    ~StreamingTextPacer() override;

    Offer offer() const;
    /// A text given on the pacer's own thread: reaches the sink now, and the one still waiting is dropped, so
    /// nothing older can follow it.
    void passAtOnce(const QString& text);

private:
    struct Shared;
    void deliver();

    Sink m_sink;
    std::shared_ptr<Shared> m_shared;
};

} // namespace vantrel
