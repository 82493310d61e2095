// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * Samples the process's resident memory while a recording or an import runs and keeps the peak: one sample
 * as soon as it starts, then one every 0.5 s until stopped. Runs on the thread it lives on (the GUI thread);
 * a reading that fails is skipped.
 */
class MemoryPoll : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<std::optional<quint64>()>;
    using PeakHandler = std::function<void(quint64 peakBytes)>;

    static constexpr int intervalMs = 500;

    /// `reader` gives the resident size in bytes (the kernel's figure in the application).
    explicit MemoryPoll(Reader reader, QObject* parent = nullptr);

    /**
     * Stops a running poll and starts a new one from `initialPeak`; `onPeak` runs with each larger size (the
     * first non-zero reading counts as larger than no peak).
     */
    void start(std::optional<quint64> initialPeak, PeakHandler onPeak);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void sample();

    Reader m_reader;
    PeakHandler m_onPeak;
    std::optional<quint64> m_peak;
    QTimer m_timer;
};

} // namespace vantrel
