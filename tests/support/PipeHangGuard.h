// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel::test {

/**
 * Turns a read that blocks on the named pipe at `path` into a failure instead of a hang: once `graceMs` have
 * passed without stop(), it opens the pipe for writing now and then, which succeeds only while a reader has
 * it open, and closes it again, so that a reader waiting on it sees the end of the file and the test goes on.
 */
class PipeHangGuard {
public:
    explicit PipeHangGuard(const QString& path, std::chrono::milliseconds grace = std::chrono::seconds(3))
        : m_path(QFile::encodeName(path)), m_thread([this, grace] { watch(grace); }) {}
    PipeHangGuard(const PipeHangGuard&) = delete;
    PipeHangGuard& operator=(const PipeHangGuard&) = delete;
    ~PipeHangGuard() { stop(); }

    /// Ends the watch; whether a reader was found waiting on the pipe and had to be let go.
    bool stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    void watch(std::chrono::milliseconds grace) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_stopped; }))
            return;
        do {
            struct stat status {};
            if (::lstat(m_path.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
                continue; // only a pipe can hold its reader
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
        } while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; }));
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false; // guarded by m_mutex
    std::atomic_bool m_released = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace vantrel::test
