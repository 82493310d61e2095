// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace vantrel::bench {

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when unreadable.
inline qint64 processStatusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

/// Resident memory now, after handing freed heap back to the system so earlier work does not count.
inline qint64 residentBytes() {
    malloc_trim(0);
    return processStatusBytes("VmRSS");
}

/// Starts the peak of resident memory afresh from what is resident now.
inline void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline qint64 peakResidentBytes() { return processStatusBytes("VmHWM"); }

inline double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace vantrel::bench
