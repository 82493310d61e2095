// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ResidentMemory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace vantrel::ResidentMemory {

// Reads the process's resident size: currentBytes() fetches the kernel's text and the page size,
// and parseStatm() picks out the page count and multiplies. For "5000 1200 300" and 4096-byte
// pages that is 1200 pages, or 4915200 bytes.
std::optional<quint64> parseStatm(const QByteArray& statm, quint64 pageSize) {
    const QList<QByteArray> fields = statm.simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const quint64 pages = fields.at(1).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return pages * pageSize;
}

std::optional<quint64> currentBytes() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf() reports failure as -1, which would become a huge unsigned number.
    if (pageSize <= 0)
        return std::nullopt;
    return parseStatm(file.readAll(), static_cast<quint64>(pageSize));
}

} // namespace vantrel::ResidentMemory
