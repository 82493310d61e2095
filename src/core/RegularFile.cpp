// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

RegularFile::Contents RegularFile::read(const QString& path) {
    Contents contents;
    if (!QFileInfo::exists(path))
        return contents;
    contents.exists = true;
    // Opened without blocking and checked on the open descriptor, so a check by name cannot be raced.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        contents.readError = qt_error_string(errno);
        return contents;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        contents.readError = QCoreApplication::translate("RegularFile", "it is not a regular file");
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
