// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <algorithm>

namespace vantrel::platform {

namespace {

// Gathers facts about the machine from QSysInfo and from small text files that the kernel exposes.
// File contents come through readTrimmed(), and readNumber() narrows them to an integer; a file
// that cannot be read becomes an empty optional rather than an error. thermalState() asks
// zoneSeverity() for a rank from 0 to 3 per zone, keeps the highest and turns it into a word.
// Nothing is cached, so each call reads the files again.
std::optional<QString> readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<qint64> readNumber(const QString& path) {
    const std::optional<QString> text = readTrimmed(path);
    // Stays false when the file could not be read, since no conversion runs then; unreadable,
    // empty and non-numeric files all end as nothing.
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

/// 0 nominal, 1 fair, 2 serious, 3 critical; nothing when the zone's temperature cannot be read.
std::optional<int> zoneSeverity(const QDir& zone) {
    const std::optional<qint64> temperature = readNumber(zone.filePath(QStringLiteral("temp")));
    if (!temperature)
        return std::nullopt;
    int severity = 0;
    // Trip points are expected to be numbered from 0 without gaps: the scan ends at the first
    // index that has no type file.
    for (int trip = 0; QFile::exists(zone.filePath(QStringLiteral("trip_point_%1_type").arg(trip))); ++trip) {
        const std::optional<QString> type = readTrimmed(zone.filePath(QStringLiteral("trip_point_%1_type").arg(trip)));
        const std::optional<qint64> limit = readNumber(zone.filePath(QStringLiteral("trip_point_%1_temp").arg(trip)));
        // Reaching the limit exactly counts. At 85000, with "passive" at 80000 and "critical" at
        // 100000, only the first applies and the severity is 1.
        if (!type || !limit || *temperature < *limit)
            continue;
        if (*type == QLatin1String("critical"))
            severity = std::max(severity, 3);
        else if (*type == QLatin1String("hot"))
            severity = std::max(severity, 2);
        else if (*type == QLatin1String("passive"))
            severity = std::max(severity, 1);
    }
    return severity;
}

} // namespace

QString osVersionString() {
    return QSysInfo::prettyProductName() + QStringLiteral(", Linux ") + QSysInfo::kernelVersion();
}

std::optional<QString> hardwareModel(const QString& dmiFolder) {
    const QString path = QDir(dmiFolder).filePath(QStringLiteral("product_name"));
    if (!QFile::exists(path))
        return std::nullopt;
    return readTrimmed(path).value_or(QString());
}

QString thermalState(const QString& thermalFolder) {
    const QDir root(thermalFolder);
    // Empty until some zone can be read, which keeps "unknown" apart from a readable zone at
    // severity 0.
    std::optional<int> hottest;
    for (const QString& name : root.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (const std::optional<int> severity = zoneSeverity(QDir(root.filePath(name))))
            hottest = std::max(hottest.value_or(0), *severity);
    }
    if (!hottest)
        return QStringLiteral("unknown");
    // Indexed by severity, so the order must match the ranks zoneSeverity() returns.
    static const char* const names[] = {"nominal", "fair", "serious", "critical"};
    return QString::fromLatin1(names[*hottest]);
}

} // namespace vantrel::platform
