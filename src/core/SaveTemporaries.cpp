// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SaveTemporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vantrel {

// Lists the neighbours of the file by wildcard, narrows them with a stricter pattern and counts
// only those that were really deleted.
int removeStaleSaveTemporaries(const QString& path) {
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QFileInfo file(path);
    const QString name = file.fileName();
    int removed = 0;
    const QFileInfoList candidates =
        file.absoluteDir().entryInfoList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : candidates) {
        // The wildcard takes any six characters: for "a.conf", both "a.conf.x7Kp2Q" and
        // "a.conf.x7-p2Q" are listed, but only the first matches.
        if (entry.isSymLink() || !entry.isFile() || !suffix.match(entry.fileName().mid(name.size())).hasMatch())
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace vantrel
