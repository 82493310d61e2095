// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/VerifiedCopyMemory.h"

#include "core/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

namespace vantrel {

namespace {

/// One remembered file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 maxMemoryBytes = 16 * 1024;

// Used both to write the memory and to check it: remembers() rebuilds this object and compares it
// whole, so changing a field here makes files written earlier stop matching.
QJsonObject entry(const QString& path, const VerifiedCopyMemory::Identity& identity, const QString& sha256) {
    // Numbers as text: a JSON number holds 53 bits, an inode or a time in nanoseconds may need more.
    return {{QStringLiteral("path"), path},
            {QStringLiteral("device"), QString::number(identity.device)},
            {QStringLiteral("inode"), QString::number(identity.inode)},
            {QStringLiteral("size"), QString::number(identity.size)},
            {QStringLiteral("modifiedSeconds"), QString::number(identity.modifiedSeconds)},
            {QStringLiteral("modifiedNanoseconds"), QString::number(identity.modifiedNanoseconds)},
            {QStringLiteral("sha256"), sha256}};
}

} // namespace

std::optional<VerifiedCopyMemory::Identity> VerifiedCopyMemory::Identity::of(int descriptor) {
    struct stat status {};
    // Asks the open descriptor, not the path, so the identity belongs to the file actually open
    // even if the path has since been given to another.
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return Identity{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                    qint64(status.st_mtim.tv_nsec)};
}

bool VerifiedCopyMemory::remembers(const QString& path, const Identity& identity, const QString& sha256) const {
    if (sha256.isEmpty())
        return false;
    const RegularFile::Contents stored = RegularFile::read(m_memoryFile, maxMemoryBytes);
    if (stored.readError || !stored.exists)
        return false;
    // Damaged JSON parses to an empty object, which never equals an entry, so it counts as not
    // remembered.
    return QJsonDocument::fromJson(stored.bytes).object() == entry(path, identity, sha256);
}

void VerifiedCopyMemory::remember(const QString& path, const Identity& identity, const QString& sha256) const {
    // QSaveFile does not create missing folders.
    if (!QDir().mkpath(QFileInfo(m_memoryFile).path()))
        return;
    // The new entry replaces the old file only at commit, so a reader never sees one half written,
    // and just the latest entry is kept.
    QSaveFile file(m_memoryFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A failed write makes commit() fail too, which leaves the previous memory in place.
    file.write(QJsonDocument(entry(path, identity, sha256)).toJson(QJsonDocument::Compact));
    (void)file.commit();
}

} // namespace vantrel
