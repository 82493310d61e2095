// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MemoryPoll.h"

namespace vantrel {

// Keeps a running maximum: each timer tick asks the reader for a size and passes it to the peak
// handler only when it exceeds m_peak.
MemoryPoll::MemoryPoll(Reader reader, QObject* parent) : QObject(parent), m_reader(std::move(reader)) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MemoryPoll::sample);
}

void MemoryPoll::start(std::optional<quint64> initialPeak, PeakHandler onPeak) {
    stop();
    m_peak = initialPeak;
    m_onPeak = std::move(onPeak);
    m_timer.start();
    // Sampled last, because sample() ignores a reading while m_onPeak is empty and compares it
    // with m_peak.
    sample();
}

void MemoryPoll::stop() {
    m_timer.stop();
    m_onPeak = nullptr;
}

void MemoryPoll::sample() {
    const std::optional<quint64> size = m_reader();
    if (!size || !m_onPeak)
        return;
    const bool larger = m_peak ? *size > *m_peak : *size > 0;
    if (!larger)
        return;
    m_peak = size;
    m_onPeak(*size);
}

} // namespace vantrel
