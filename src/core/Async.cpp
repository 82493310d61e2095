// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Async.h"

#include <QMutex>

#include <algorithm>
#include <iterator>
#include <vector>

namespace vantrel {

struct CancelToken::State {
    std::atomic_bool cancelled{false};
    QMutex mutex;
    struct Callback {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    std::vector<Callback> callbacks; // guarded by mutex
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const { return m_state->cancelled.load(std::memory_order_acquire); }

const std::atomic_bool* CancelToken::flag() const { return &m_state->cancelled; }

void CancelToken::cancel() const {
    std::vector<State::Callback> callbacks;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->cancelled.exchange(true, std::memory_order_acq_rel))
            return;
        callbacks.swap(m_state->callbacks);
    }
    for (auto& entry : callbacks) {
        if (entry.context)
            postTo(entry.context.data(), std::move(entry.callback));
    }
}

void CancelToken::onCancel(QObject* context, std::function<void()> callback) const {
    // A token can outlive many contexts (one per request of a long workflow): what they left goes, and is
    // destroyed outside the lock, since a callback may hold the last reference to something that registers.
    std::vector<State::Callback> gone;
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->cancelled.load(std::memory_order_acquire)) {
            auto& callbacks = m_state->callbacks;
            const auto dead =
                std::stable_partition(callbacks.begin(), callbacks.end(),
                                      [](const State::Callback& entry) { return !entry.context.isNull(); });
            std::move(dead, callbacks.end(), std::back_inserter(gone));
            callbacks.erase(dead, callbacks.end());
            callbacks.push_back({QPointer<QObject>(context), std::move(callback)});
            return;
        }
    }
    postTo(context, std::move(callback));
}

Task Task::start() {
    Task task;
    task.m_token = std::make_shared<CancelToken>();
    task.m_finished = std::make_shared<std::atomic_bool>(false);
    return task;
}

bool Task::isRunning() const { return m_token && !m_finished->load() && !m_token->isCancelled(); }

void Task::cancel() const {
    if (m_token)
        m_token->cancel();
}

void Task::finish() const {
    if (m_finished)
        m_finished->store(true);
}

namespace detail {

struct ProgressChannel::State {
    QMutex mutex;
    QObject* receiver = nullptr; // guarded by mutex; cleared by the receiver as it goes
};

/// Lives on the context's thread as its child; queued callbacks run on it.
class ProgressChannel::Receiver : public QObject {
public:
    Receiver(std::shared_ptr<State> state, QObject* context) : QObject(context), m_state(std::move(state)) {
        m_state->receiver = this;
    }
    ~Receiver() override {
        // Taken before the object goes, so no worker posts to it while it is destroyed; what was queued
        // already goes with it.
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
    }

private:
    std::shared_ptr<State> m_state;
};

ProgressChannel::ProgressChannel(QObject* context) : m_state(std::make_shared<State>()) {
    Q_ASSERT(context->thread() == QThread::currentThread());
    new Receiver(m_state, context);
}

ProgressChannel::~ProgressChannel() {
    // The last report has been queued: the receiver goes once it has delivered it. deleteLater() is thread-safe.
    QMutexLocker lock(&m_state->mutex);
    if (m_state->receiver)
        m_state->receiver->deleteLater();
}

void ProgressChannel::post(std::function<void()> callback) {
    QMutexLocker lock(&m_state->mutex);
    if (m_state->receiver)
        QMetaObject::invokeMethod(m_state->receiver, std::move(callback), Qt::QueuedConnection);
}

} // namespace detail

} // namespace vantrel
