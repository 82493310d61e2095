// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ShippedLists.h"

#include <QFile>

// The resources live in a static library: without this call the linker may drop them.
static void initEnhanceResources() { Q_INIT_RESOURCE(enhance); }

namespace vantrel::ShippedLists {

QStringList lines(const QString& name) {
    initEnhanceResources();
    QFile file(QStringLiteral(":/enhance/") + name);
    file.open(QIODevice::ReadOnly);
    QStringList entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            entries.append(entry);
    }
    return entries;
}

QSet<QString> words(const QString& name) {
    const QStringList entries = lines(name);
    return QSet<QString>(entries.cbegin(), entries.cend());
}

} // namespace vantrel::ShippedLists
