// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace vantrel::test {

/**
 * How far resident memory rose above what it was when this was made: for a generous bound in a test that
 * must catch an answer read without limit. Linux only (/proc/self).
 */
class PeakResident {
public:
    PeakResident() {
        malloc_trim(0);
        // Starts the kernel's high-water mark afresh, so earlier work does not count.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        m_baseline = field("VmRSS");
    }

    qint64 grownBytes() const { return field("VmHWM") - m_baseline; }

private:
    static qint64 field(const QByteArray& name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }

    qint64 m_baseline = 0;
};

} // namespace vantrel::test
