// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

SealedFile::Contents SealedFile::read(const QString& path) {
    Contents contents;
    if (!QFileInfo::exists(path))
        return contents;
    contents.exists = true;
    // Opened without blocking and checked on the open descriptor: a pipe in the file's place would block the
    // read for ever, and a check by name could be raced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        contents.readError = qt_error_string(errno);
        return contents;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        contents.readError = QCoreApplication::translate("SealedFile", "it is not a regular file");
        return contents;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        contents.readError = file.errorString();
        return contents;
    }
    contents.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        contents.readError = file.errorString();
    return contents;
}

} // namespace vantrel
