// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamingTextPacer.h"

#include "core/Async.h"

#include <QMutex>

#include <optional>

namespace vantrel {

/// What the producers share with the pacer. One lock over all of it: taking a text and posting it, and passing
/// one on and counting the interval from then, are each one step, so a post can never land right behind the
/// one before.
struct StreamingTextPacer::Shared {
    Shared(double minInterval, StreamRateLimiter::Uptime uptime) : limiter(minInterval, std::move(uptime)) {}

    void offer(const QString& text) {
        QMutexLocker locker(&lock);
        if (!pacer || !limiter.shouldEmit())
            return;
        const bool posted = waiting.has_value();
        waiting = text;
        // Posted under the lock, which the pacer's destructor takes: the pacer cannot go between the check and
        // the post, and a post it did not live to see is dropped with it.
        if (!posted)
            postTo(pacer, [pacer = pacer] { pacer->deliver(); });
    }

    QMutex lock;
    StreamingTextPacer* pacer = nullptr; ///< guarded by lock; null once the pacer is gone
    StreamRateLimiter limiter;           ///< guarded by lock
    std::optional<QString> waiting;      ///< guarded by lock; a delivery is posted while it is set
};

StreamingTextPacer::StreamingTextPacer(Sink sink, double minInterval, StreamRateLimiter::Uptime uptime, QObject* parent)
    : QObject(parent), m_sink(std::move(sink)), m_shared(std::make_shared<Shared>(minInterval, std::move(uptime))) {
    m_shared->pacer = this;
}

StreamingTextPacer::~StreamingTextPacer() {
    QMutexLocker locker(&m_shared->lock);
    m_shared->pacer = nullptr;
}

StreamingTextPacer::Offer StreamingTextPacer::offer() const {
    return [shared = m_shared](const QString& textSoFar) { shared->offer(textSoFar); };
}

void StreamingTextPacer::passAtOnce(const QString& text) {
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->waiting.reset();
        m_shared->limiter.restart();
    }
    m_sink(text);
}

void StreamingTextPacer::deliver() {
    std::optional<QString> text;
    {
        QMutexLocker locker(&m_shared->lock);
        text = std::exchange(m_shared->waiting, std::nullopt);
        if (!text) // dropped by passAtOnce()
            return;
        // The next interval counts from the text's arrival, not from when it was taken.
        m_shared->limiter.restart();
    }
    m_sink(*text);
}

} // namespace vantrel
