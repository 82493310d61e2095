// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WriterLock.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

WriterLock::~WriterLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

QString WriterLock::lockPath(const QString& path) { return path + QStringLiteral(".lock"); }

std::optional<WriterLock::Refusal> WriterLock::tryTake(const QString& path) {
    if (isHeld())
        return std::nullopt;
    // Read-only is enough for flock, and opens a lock file on a disk that has since become read-only.
    // Never through a link, never blocking on a pipe put in its place.
    const int fd = ::open(QFile::encodeName(lockPath(path)).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Refusal{false, qt_error_string(errno)};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Refusal{false, QCoreApplication::translate("WriterLock", "it is not a regular file")};
    }
    int taken = 0;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken != 0) {
        const int code = errno;
        ::close(fd);
        return Refusal{code == EWOULDBLOCK, qt_error_string(code)};
    }
    m_fd = fd;
    return std::nullopt;
}

} // namespace vantrel
