// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MemoryPressureSource.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * The kernel's view of memory pressure: its pressure-stall information (/proc/pressure/memory), or, where
 * the kernel has none, the share of memory still available (/proc/meminfo).
 *
 * Thresholds, over the kernel's 10-second average:
 * - critical: every running task stalled on memory at least 10% of the time ("full avg10" ≥ 10), or less
 *   than 5% of the memory available;
 * - warning: some task stalled on memory at least 10% of the time ("some avg10" ≥ 10), or less than 10%
 *   of the memory available.
 */
class KernelMemoryPressure : public MemoryPressureSource {
public:
    explicit KernelMemoryPressure(QString pressurePath = QStringLiteral("/proc/pressure/memory"),
                                  QString memInfoPath = QStringLiteral("/proc/meminfo"));

    MemoryPressureLevel read() override;

    /// The level of a pressure-stall text; none when it holds no averages.
    static std::optional<MemoryPressureLevel> fromPressureStall(const QByteArray& text);
    /// The level of a meminfo text; normal when it lacks the two figures.
    static MemoryPressureLevel fromMemInfo(const QByteArray& text);
    /// The memory the system can still give without swapping ("MemAvailable"), in bytes; none when the
    /// text lacks it.
    static std::optional<quint64> availableBytes(const QByteArray& memInfo);
    /// availableBytes of the kernel's own meminfo.
    static std::optional<quint64> availableBytes();

private:
    QString m_pressurePath;
    QString m_memInfoPath;
};

} // namespace vantrel
