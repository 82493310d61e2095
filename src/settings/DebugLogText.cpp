// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DebugLogText.h"

#include <QLocale>

namespace vantrel {

QString DebugLogText::time(const QDateTime& timestamp) {
    // The locale's short time with seconds added: its long form would also name the time zone.
    QString pattern = QLocale().timeFormat(QLocale::ShortFormat);
    if (!pattern.contains(QLatin1Char('s')))
        pattern.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return QLocale().toString(timestamp.toLocalTime().time(), pattern);
}

QString DebugLogText::copiedText(const QList<DebugEvent>& oldestFirst) {
    QStringList lines;
    for (const DebugEvent& event : oldestFirst)
        lines.append(time(event.timestamp) + QStringLiteral("  ") + event.message);
    return lines.join(QLatin1Char('\n'));
}

QString DebugLogText::countText(qsizetype count) { return QString::number(count) + QStringLiteral(" events"); }

} // namespace vantrel
