// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedFile.h"

#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

Error writeError(const QString& reason) {
    return Error::failure(QCoreApplication::translate("SealedFile", "The file could not be saved: %1").arg(reason),
                          reason);
}

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString SealedFile::backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

Result<void> SealedFile::replace(const QString& path, const QByteArray& bytes) {
    if (QFileInfo(path).isFile()) { // a pipe or device in its place would block the copy
        QFile::remove(backupPath(path));
        QFile::copy(path, backupPath(path));
    }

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
    if (!file.commit())
        return writeError(file.errorString());
    syncFolder(path);
    return {};
}

SealedFile::Contents SealedFile::read(const QString& path) { return RegularFile::read(path); }

} // namespace vantrel
