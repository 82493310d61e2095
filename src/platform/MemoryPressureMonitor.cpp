// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MemoryPressureMonitor.h"

#include <chrono>

namespace vantrel {

// A worker thread reads the source, queues a signal to the monitor's own thread on a rise, then
// sleeps until the interval ends or the destructor wakes it. The thread member is declared last,
// so everything poll() uses exists before it starts.
MemoryPressureMonitor::MemoryPressureMonitor(std::unique_ptr<MemoryPressureSource> source, int intervalMs,
                                             QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_intervalMs(intervalMs), m_thread([this] { poll(); }) {}

MemoryPressureMonitor::~MemoryPressureMonitor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void MemoryPressureMonitor::poll() {
    MemoryPressureLevel last = MemoryPressureLevel::normal;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Unlocked during the read, so the destructor can set the flag meanwhile.
        lock.unlock();
        const MemoryPressureLevel level = m_source->read();
        if (level > last) {
            QMetaObject::invokeMethod(
                this, [this, level] { Q_EMIT pressureRose(level); }, Qt::QueuedConnection);
        }
        // Falls are stored too: critical, warning, critical signals twice.
        last = level;
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping; });
    }
}

} // namespace vantrel
