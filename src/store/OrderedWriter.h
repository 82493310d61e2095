// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel {

/**
 * Runs write jobs on a thread of its own, one at a time, in the order they were asked for, so a newer
 * content always lands after an older one. A job asked for while an older one still waits to start
 * replaces that one: only the newest content needs to reach the disk.
 *
 * Threads: submit() from the context's thread; `done` runs there too. The destructor lets
 * the running and the waiting job finish, then stops the thread (their `done` is then dropped).
 */
class OrderedWriter {
public:
    using Job = std::function<Result<void>()>;
    using Done = std::function<void(const Result<void>&)>;

    explicit OrderedWriter(QObject* context);
    ~OrderedWriter();

    OrderedWriter(const OrderedWriter&) = delete;
    OrderedWriter& operator=(const OrderedWriter&) = delete;

    /// Queues `job`, replacing a job that has not started yet (whose `done` then never runs). `done` runs
    /// on the context's thread with the job's result.
    void submit(Job job, Done done);
    /// Blocks until no job runs or waits (the end of the application; tests). Results still arrive later.
    void waitUntilIdle();

private:
    struct Request {
        Job job;
        Done done;
    };

    void run();

    QObject* m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_waiting; // guarded by m_mutex
    bool m_busy = false;              // guarded by m_mutex: a job is running
    bool m_stopping = false;          // guarded by m_mutex
    std::thread m_thread;
};

} // namespace vantrel
