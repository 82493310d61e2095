// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KernelMemoryPressure.h"

#include <QFile>
#include <QList>

namespace vantrel {

namespace {

// Grades memory pressure from two kernel texts. read() tries the pressure-stall averages first and
// turns to the meminfo shares only when those give no level. The parsing helpers work on text
// already read and return nullopt for a missing or unreadable figure, which lets the static
// methods be used on any text without touching the system.
constexpr double stallPercent = 10.0;
constexpr double criticalAvailableShare = 0.05;
constexpr double warningAvailableShare = 0.10;

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened looks like an empty one, in which the parsers find no figures.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "avg10=" figure of the line starting with `kind` ("some" or "full").
std::optional<double> average10(const QByteArray& text, const QByteArray& kind) {
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.front() != kind)
            continue;
        for (const QByteArray& field : fields) {
            // In "some avg10=12.50 avg60=3.10" this picks 12.5; the prefix to cut is 6 characters
            // long.
            if (field.startsWith("avg10=")) {
                bool ok = false;
                const double value = field.mid(6).toDouble(&ok);
                if (ok)
                    return value;
            }
        }
    }
    return std::nullopt;
}

// A meminfo figure in kB.
std::optional<qint64> memInfoValue(const QByteArray& text, const QByteArray& name) {
    for (const QByteArray& line : text.split('\n')) {
        // The colon makes the whole name match, not just the beginning of a longer one.
        if (!line.startsWith(name + ':'))
            continue;
        // "MemAvailable:   8000000 kB" splits into the number and its unit, and the first field is
        // taken.
        const QList<QByteArray> fields = line.mid(name.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

KernelMemoryPressure::KernelMemoryPressure(QString pressurePath, QString memInfoPath)
    : m_pressurePath(std::move(pressurePath)), m_memInfoPath(std::move(memInfoPath)) {}

MemoryPressureLevel KernelMemoryPressure::read() {
    // A normal level settles the answer too; meminfo is then not read.
    if (const auto level = fromPressureStall(readFile(m_pressurePath)))
        return *level;
    return fromMemInfo(readFile(m_memInfoPath));
}

std::optional<MemoryPressureLevel> KernelMemoryPressure::fromPressureStall(const QByteArray& text) {
    const std::optional<double> some = average10(text, "some");
    const std::optional<double> full = average10(text, "full");
    // One average is enough for a level; the absent one counts as 0 below.
    if (!some && !full)
        return std::nullopt;
    // Tested before the milder case: time when all tasks stall also counts as some stalling, so
    // the other order would hide critical.
    if (full.value_or(0) >= stallPercent)
        return MemoryPressureLevel::critical;
    if (some.value_or(0) >= stallPercent)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

MemoryPressureLevel KernelMemoryPressure::fromMemInfo(const QByteArray& text) {
    const std::optional<qint64> total = memInfoValue(text, "MemTotal");
    const std::optional<qint64> available = memInfoValue(text, "MemAvailable");
    // The check on the total also guards the division below.
    if (!total || !available || *total <= 0)
        return MemoryPressureLevel::normal;
    // With 16000000 kB in total, 700000 available is a share of about 0.044 and critical, while
    // 1200000 is 0.075 and a warning.
    const double share = double(*available) / double(*total);
    if (share < criticalAvailableShare)
        return MemoryPressureLevel::critical;
    if (share < warningAvailableShare)
        return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

std::optional<quint64> KernelMemoryPressure::availableBytes(const QByteArray& memInfo) {
    const std::optional<qint64> kilobytes = memInfoValue(memInfo, "MemAvailable");
    // A negative figure would wrap to a huge unsigned one.
    if (!kilobytes || *kilobytes < 0)
        return std::nullopt;
    return quint64(*kilobytes) * 1024;
}

std::optional<quint64> KernelMemoryPressure::availableBytes() {
    return availableBytes(readFile(QStringLiteral("/proc/meminfo")));
}

} // namespace vantrel
