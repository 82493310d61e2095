// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MemoryPressureSource.h"

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel {

/**
 * Reads a memory-pressure source on a worker thread of its own, once per interval, and reports each rise
 * (normal to warning or critical, warning to critical) on the monitor's thread, like the system's
 * memory-pressure notices. A reading back at normal arms it again. Stops and joins on destruction.
 */
class MemoryPressureMonitor : public QObject {
    Q_OBJECT

public:
    MemoryPressureMonitor(std::unique_ptr<MemoryPressureSource> source, int intervalMs = 1000,
                          QObject* parent = nullptr);
    ~MemoryPressureMonitor() override;

Q_SIGNALS:
    void pressureRose(vantrel::MemoryPressureLevel level);

private:
    void poll();

    std::unique_ptr<MemoryPressureSource> m_source;
    const int m_intervalMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false; // guarded by m_mutex
    std::thread m_thread;
};

} // namespace vantrel
