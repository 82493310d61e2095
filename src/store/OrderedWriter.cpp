// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OrderedWriter.h"

#include "core/Async.h"

namespace vantrel {

OrderedWriter::OrderedWriter(QObject* context) : m_context(context), m_thread([this] { run(); }) {}

OrderedWriter::~OrderedWriter() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void OrderedWriter::submit(Job job, Done done) {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = Request{std::move(job), std::move(done)};
    }
    m_wake.notify_all();
}

void OrderedWriter::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_busy && !m_waiting; });
}

void OrderedWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting || m_stopping; });
        if (!m_waiting)
            return; // stopping with nothing left to write
        Request request = std::move(*m_waiting);
        m_waiting.reset();
        m_busy = true;
        lock.unlock();
        const Result<void> result = request.job();
        // Queued before the next job starts, so results arrive in the order the jobs ran.
        postTo(m_context, [done = std::move(request.done), result] { done(result); });
        lock.lock();
        m_busy = false;
        m_wake.notify_all();
    }
}

} // namespace vantrel
