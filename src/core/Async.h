// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/StreamRateLimiter.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

/**
 * The one way to run cancellable asynchronous work.
 *
 * - A workflow is started on the GUI thread and owns a Task. The session keeps the Task so that a cancel
 *   button, reset or restore can cancel it.
 * - Work that blocks (model inference, file decoding, crypto on large files) goes to runInBackground();
 *   its result comes back on the context object's thread, and is dropped when the task was cancelled or the
 *   context is gone. So a cancelled workflow never writes its result and the previous state stays.
 * - A step inside a longer run that must clean up and answer even after a cancel (remove a partial file,
 *   report the cancellation once) goes to runToCompletion() instead.
 * - Long loops and C engines read the token: isCancelled(), or flag() for an abort callback.
 * - Background work tells how far it has come through a ProgressRelay, which throttles it for the GUI thread.
 * - Network replies and other cancellable resources register onCancel() to abort themselves.
 */
namespace vantrel {

/// Shared cancellation state of one piece of work. Copies share the state; cancel() is idempotent.
class CancelToken {
public:
    CancelToken();

    /// Cancels the work: sets the flag and runs every onCancel callback once, on its context's thread.
    void cancel() const;
    bool isCancelled() const;

    /// The flag itself, for C abort callbacks; valid while any copy of this token lives.
    const std::atomic_bool* flag() const;

    /// Calls `callback` on `context`'s thread once the token is cancelled (queued at once when it already is).
    /// Nothing is called when `context` is destroyed first.
    void onCancel(QObject* context, std::function<void()> callback) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/**
 * Handle of one running workflow. Empty (default-constructed) when nothing runs. The workflow calls
 * finish() when it ends; the holder calls cancel(). Copies refer to the same workflow.
 */
class Task {
public:
    Task() = default;
    /// A new running task with a fresh token.
    static Task start();

    const CancelToken& token() const { return *m_token; }
    bool isEmpty() const { return !m_token; }
    /// Started, not finished and not cancelled.
    bool isRunning() const;
    bool isCancelled() const { return m_token && m_token->isCancelled(); }

    void cancel() const;
    void finish() const;

    /// Same workflow (not value equality of state).
    bool operator==(const Task& other) const { return m_token == other.m_token; }

private:
    std::shared_ptr<CancelToken> m_token;
    std::shared_ptr<std::atomic_bool> m_finished;
};

/// Runs `callback` on `context`'s thread (queued), unless `context` is destroyed first.
inline void postTo(QObject* context, std::function<void()> callback) {
    QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}

namespace detail {

/// Queues callbacks from any thread onto a context's thread for as long as the context lives.
class ProgressChannel {
public:
    /// Call it on `context`'s thread.
    explicit ProgressChannel(QObject* context);
    ~ProgressChannel();
    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    /// Queues `callback` on the context's thread; dropped once the context is gone. Any thread.
    void post(std::function<void()> callback);

private:
    class Receiver;
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace detail

/**
 * Carries the progress of background work to `context`'s thread without flooding it: a report that comes
 * within `minInterval` seconds of the last one passed on is dropped (a later one takes its place), except a
 * final report, which always passes. Reports reach `handler` in the order they were made, ahead of a result
 * the same work hands over afterwards (runInBackground()), and none once `token` is cancelled or `context`
 * is gone. Make it on `context`'s thread; report() from any thread. Copies share one throttle.
 */
template <class P>
class ProgressRelay {
public:
    using Handler = std::function<void(const P&)>;
    static constexpr double defaultInterval = 0.1; ///< seconds

    /// An empty `handler` makes a relay whose reports go nowhere; `uptime` is the throttle's clock.
    ProgressRelay(QObject* context, CancelToken token, Handler handler, double minInterval = defaultInterval,
                  StreamRateLimiter::Uptime uptime = {})
        : m_token(std::move(token)) {
        if (!context || !handler)
            return;
        m_channel = std::make_shared<detail::ProgressChannel>(context);
        m_limiter = std::make_shared<StreamRateLimiter>(minInterval, std::move(uptime));
        m_handler = std::make_shared<const Handler>(std::move(handler));
    }

    void report(const P& progress, bool final = false) const {
        if (!m_channel || m_token.isCancelled() || (!final && !m_limiter->shouldEmit()))
            return;
        m_channel->post([token = m_token, handler = m_handler, progress] {
            if (!token.isCancelled())
                (*handler)(progress);
        });
    }

private:
    CancelToken m_token;
    std::shared_ptr<detail::ProgressChannel> m_channel;
    std::shared_ptr<StreamRateLimiter> m_limiter;
    std::shared_ptr<const Handler> m_handler;
};

/**
 * Runs `work` on the global thread pool and hands its result to `done` on `context`'s thread.
 * `done` is skipped when `token` was cancelled by then or `context` was destroyed (or null). Call it on
 * `context`'s thread.
 */
template <class R>
void runInBackground(QObject* context, CancelToken token, std::function<R(const CancelToken&)> work,
                     std::function<void(R)> done) {
    if (!context) { // already gone: the work still runs (it may clean up after itself), its result is dropped
        QThreadPool::globalInstance()->start([token, work = std::move(work)] { (void)work(token); });
        return;
    }
    Q_ASSERT(context->thread() == QThread::currentThread());
    // The result reaches a watcher the context owns: it dies with the context, which then is never reached.
    // (A guard read on the worker, as Qt 6.4's QFuture::then(context) does, leaves a window between the
    // read and the post in which the context can be destroyed.)
    auto* watcher = new QFutureWatcher<R>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, token, done = std::move(done)]() {
        watcher->deleteLater();
        if (!token.isCancelled())
            done(watcher->future().takeResult());
    });
    auto promise = std::make_shared<QPromise<R>>();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, token, work = std::move(work)]() {
        promise->start();
        promise->addResult(work(token));
        promise->finish();
    });
}

/**
 * Runs blocking `work` on the global thread pool and always hands its result to `done` on `context`'s thread,
 * also when the workflow was cancelled meanwhile, so that the caller can clean up and answer with the
 * cancellation itself. `done` is skipped only when `context` is destroyed first. The work reads the
 * workflow's token itself (e.g. token.flag()) to stop early.
 */
template <class R>
void runToCompletion(QObject* context, std::function<R()> work, std::function<void(R)> done) {
    runInBackground<R>(
        context, CancelToken(), [work = std::move(work)](const CancelToken&) { return work(); }, std::move(done));
}

} // namespace vantrel
