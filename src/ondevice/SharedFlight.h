// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

/**
 * One piece of work in flight that several callers wait for: each joins with its own progress callback,
 * answer and cancel token. A caller that cancels is answered Error::cancelled() at once and leaves; when the
 * last one has left, the work's own token is cancelled. GUI thread only.
 */
template <class R>
class SharedFlight : public std::enable_shared_from_this<SharedFlight<R>> {
public:
    using Progress = std::function<void(std::optional<double> fraction, const QString& text)>;
    using Done = std::function<void(Result<R>)>;

    explicit SharedFlight(QString key) : m_key(std::move(key)) {}

    const QString& key() const { return m_key; }
    /// The work's own token: cancelled once nobody waits any more.
    const CancelToken& token() const { return m_token; }
    /// Everyone left and the work was told to stop, but it has not ended yet: its answer will be a
    /// cancellation, so a new caller must not take it for its own.
    bool isWindingDown() const { return m_token.isCancelled(); }

    void join(QObject* context, Progress progress, const CancelToken& token, Done done) {
        const int id = m_nextId++;
        m_waiters.push_back({id, std::move(progress), std::move(done)});
        std::weak_ptr<SharedFlight> weak = this->shared_from_this();
        token.onCancel(context, [weak, id] {
            if (auto flight = weak.lock())
                flight->leave(id);
        });
    }

    void report(std::optional<double> fraction, const QString& text) const {
        for (const Waiter& waiter : m_waiters) {
            if (waiter.progress)
                waiter.progress(fraction, text);
        }
    }

    /// Answers everyone still waiting, once.
    void finish(const Result<R>& result) {
        std::vector<Waiter> waiters;
        waiters.swap(m_waiters);
        for (Waiter& waiter : waiters)
            waiter.done(result);
    }

private:
    struct Waiter {
        int id;
        Progress progress;
        Done done;
    };

    void leave(int id) {
        for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
            if (it->id != id)
                continue;
            Done done = std::move(it->done);
            m_waiters.erase(it);
            if (m_waiters.empty())
                m_token.cancel();
            done(Error::cancelled());
            return;
        }
    }

    QString m_key;
    CancelToken m_token;
    std::vector<Waiter> m_waiters;
    int m_nextId = 0;
};

} // namespace vantrel
