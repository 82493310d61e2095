// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"

#include <QMutex>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

/**
 * An unbounded, thread-safe stream of events from a producer (an engine thread) to a consumer on the GUI
 * thread. Events reach the consumer in the order they were pushed. After close(), the consumer gets every
 * event pushed before it and then its finished callback, once.
 *
 * Copies share the same queue; the producer and the consumer each keep one.
 */
template <class T>
class EventQueue {
public:
    EventQueue() : m_state(std::make_shared<State>()) {}

    /// Consumer side: deliver events to `onEvent` on `context`'s thread; `onFinished` after close().
    void consume(QObject* context, std::function<void(T)> onEvent, std::function<void()> onFinished = {}) const {
        QMutexLocker lock(&m_state->mutex);
        m_state->context = context;
        m_state->onEvent = std::move(onEvent);
        m_state->onFinished = std::move(onFinished);
        scheduleDrain(lock);
    }

    /// Producer side, any thread. Ignored after close().
    void push(T event) const {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->closed)
            return;
        m_state->pending.push_back(std::move(event));
        scheduleDrain(lock);
    }

    /// Producer side: no more events. The consumer's finished callback follows the last event.
    void close() const {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->closed)
            return;
        m_state->closed = true;
        scheduleDrain(lock);
    }

    /// Consumer side, on the consumer's thread: delivers what is pending now, without waiting for the queue.
    void drainNow() const { drain(m_state); }

    /// Consumer side: stops delivery; pending and later events are dropped.
    void detach() const {
        QMutexLocker lock(&m_state->mutex);
        m_state->context = nullptr;
        m_state->onEvent = nullptr;
        m_state->onFinished = nullptr;
        m_state->pending.clear();
    }

private:
    struct State {
        QMutex mutex;
        std::deque<T> pending;            // guarded by mutex
        QPointer<QObject> context;        // guarded by mutex
        std::function<void(T)> onEvent;   // guarded by mutex
        std::function<void()> onFinished; // guarded by mutex
        bool closed = false;              // guarded by mutex
        bool finishedDelivered = false;   // guarded by mutex
        bool drainScheduled = false;      // guarded by mutex
    };

    void scheduleDrain(QMutexLocker<QMutex>&) const {
        if (!m_state->context || m_state->drainScheduled)
            return;
        m_state->drainScheduled = true;
        std::weak_ptr<State> weak = m_state;
        postTo(m_state->context.data(), [weak]() {
            if (auto state = weak.lock())
                drain(state);
        });
    }

    static void drain(const std::shared_ptr<State>& state) {
        // Deliver one event at a time without holding the lock, so handlers may push, detach or drain.
        for (;;) {
            std::function<void(T)> onEvent;
            std::function<void()> onFinished;
            std::optional<T> event;
            {
                QMutexLocker lock(&state->mutex);
                state->drainScheduled = false;
                if (!state->onEvent)
                    return;
                if (!state->pending.empty()) {
                    event.emplace(std::move(state->pending.front()));
                    state->pending.pop_front();
                    onEvent = state->onEvent;
                } else if (state->closed && !state->finishedDelivered) {
                    state->finishedDelivered = true;
                    onFinished = state->onFinished;
                } else {
                    return;
                }
            }
            if (event)
                onEvent(std::move(*event));
            else if (onFinished)
                onFinished();
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace vantrel
