// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

RegularFile::Contents RegularFile::read(const QString& path, qint64 maxBytes) {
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
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        contents.readError = QCoreApplication::translate("RegularFile", "it is not a regular file");
        return contents;
    }
    const qint64 size = status.st_size;
    if (size > maxBytes) {
        constexpr qint64 megabyte = 1 << 20;
        contents.readError = QCoreApplication::translate("RegularFile", "it is %1 MB, larger than the %2 MB such a "
                                                                        "file can be, and was left as it is")
                                 .arg((size + megabyte - 1) / megabyte)
                                 .arg(maxBytes / megabyte);
        return contents;
    }
    try {
        contents.bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        contents.readError = QCoreApplication::translate("RegularFile", "there is not enough memory to read it");
        return contents;
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, contents.bytes.data() + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            contents.readError = qt_error_string(errno);
            contents.bytes.clear();
            return contents;
        }
        if (got == 0) // shortened since it was opened
            break;
        done += got;
    }
    contents.bytes.truncate(qsizetype(done));
    return contents;
}

} // namespace vantrel
