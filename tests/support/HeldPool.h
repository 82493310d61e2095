// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace vantrel::test {

/**
 * Takes every thread of the global pool until release() (or the end of its scope), so that work handed to a
 * worker waits while the test's thread goes on turning its events: a result that comes meanwhile was not
 * made on a worker.
 */
class HeldPool {
public:
    HeldPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int thread = 0; thread < m_threads; ++thread)
            QThreadPool::globalInstance()->start([this] {
                m_taken.release();
                m_free.acquire();
            });
        m_taken.acquire(m_threads);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release() {
        if (!m_released)
            m_free.release(m_threads);
        m_released = true;
    }

private:
    const int m_threads;
    QSemaphore m_taken;
    QSemaphore m_free;
    bool m_released = false;
};

} // namespace vantrel::test
