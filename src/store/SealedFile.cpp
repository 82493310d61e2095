// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedFile.h"

#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

Error writeError(const QString& reason) {
    return Error::failure(QCoreApplication::translate("SealedFile", "The file could not be saved: %1").arg(reason),
                          reason);
}

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

enum class Backup { none, linked, moved };

// Makes the file being replaced its backup without copying a byte: a second name for it when the
// filesystem allows hard links, else the file itself renamed (the new file is complete and on disk by
// then, so the file is missing only until the commit that follows). Saved files are never written in
// place, so the backup keeps what it names. Errors are ignored: they never stop a write.
Backup backUpPrevious(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray backup = QFile::encodeName(SealedFile::backupPath(path));
    struct stat status {};
    if (::stat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode)) // a pipe or device is no backup
        return Backup::none;
    // Without a backup for this instant the file is still the complete previous copy.
    if (::unlink(backup.constData()) != 0 && errno != ENOENT)
        return Backup::none;
    // Following a link in the file's place, as the save does: the backup names the file's old content.
    if (::linkat(AT_FDCWD, file.constData(), AT_FDCWD, backup.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Backup::linked;
    // Only the file itself: a link renamed would go on naming what the save writes.
    if (::lstat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return Backup::none;
    return ::rename(file.constData(), backup.constData()) == 0 ? Backup::moved : Backup::none;
}

} // namespace

QString SealedFile::backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

Result<void> SealedFile::replace(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writeError(file.errorString());
    if (!QFileInfo::exists(path))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno);
        file.cancelWriting();
        return writeError(reason);
    }
    // Only once the new file is complete on disk: a failed write leaves the file and its backup as they were.
    const Backup backup = backUpPrevious(path);
    if (!file.commit()) {
        const QString reason = file.errorString();
        if (backup == Backup::moved)
            QFile::rename(backupPath(path), path);
        return writeError(reason);
    }
    syncFolder(path);
    return {};
}

SealedFile::Contents SealedFile::read(const QString& path) { return RegularFile::read(path); }

} // namespace vantrel
