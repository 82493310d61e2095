// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WriterLock.h"

#include "core/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace vantrel {

WriterLock::~WriterLock() { release(); }

void WriterLock::release() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1)); // releases the lock
}

QString WriterLock::lockPath(const QString& path) { return path + QStringLiteral(".lock"); }

std::optional<WriterLock::Refusal> WriterLock::tryTake(const QString& path) { return lock(path, false); }

std::optional<WriterLock::Refusal> WriterLock::take(const QString& path) { return lock(path, true); }

std::optional<WriterLock::Refusal> WriterLock::lock(const QString& path, bool wait) {
    if (isHeld())
        return std::nullopt;
    // Read-only is enough for flock, and opens a lock file on a disk that has since become read-only.
    // Never through a link, never blocking on a pipe put in its place; close-on-exec, so a program this one starts
    // (the browser) does not hold the lock after this process ends.
    const int fd = ::open(QFile::encodeName(lockPath(path)).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Refusal{false, qt_error_string(errno)};
    // Another user's file would let that user hold the lock, or take it away, whenever they like.
    if (std::optional<QString> refused = RegularFile::notOwnRegularFile(fd)) {
        ::close(fd);
        return Refusal{false, std::move(*refused)};
    }
    int taken = 0;
    while ((taken = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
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
