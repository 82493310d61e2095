// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeptLaunchMessages.h"

#include "core/RegularFile.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

/// Takes the file's exclusive lock, waiting for whoever holds it.
bool lock(int fd) {
    int taken = 0;
    while ((taken = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return taken == 0;
}

} // namespace

KeptLaunchMessages::KeptLaunchMessages(const QString& channel) : m_path(channel + QStringLiteral(".kept")) {}

bool KeptLaunchMessages::keep(const QString& message) const {
    const QByteArray line = message.toUtf8().replace('\n', ' ') + '\n';
    const QByteArray path = QFile::encodeName(m_path);
    // Again when takeAll() took the file away between the open and the lock: into the one after it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Never through a link, never blocking on a pipe put in its place; appends of two launches do not mix.
        const int fd = ::open(path.constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || !lock(fd)) {
            ::close(fd);
            return false;
        }
        // Under the lock takeAll() waits for, the file still under its name is read with this line.
        struct stat named {};
        if (::fstat(fd, &status) == 0 && ::lstat(path.constData(), &named) == 0 && named.st_dev == status.st_dev &&
            named.st_ino == status.st_ino) {
            const bool kept = status.st_size + line.size() <= maxBytes &&
                              ::write(fd, line.constData(), size_t(line.size())) == line.size();
            ::close(fd);
            return kept;
        }
        ::close(fd);
    }
    return false;
}

QStringList KeptLaunchMessages::takeAll() const {
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return {};
    // Away under a name of this call's own before it is read: a message kept meanwhile starts a new file rather
    // than joining one that goes unread.
    const QString taken = m_path + QStringLiteral(".taken-") + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray takenPath = QFile::encodeName(taken);
    if (::rename(path.constData(), takenPath.constData()) != 0)
        return {}; // another launch took them
    // A keep() that found the file under its name still writes under its lock: its line is waited for.
    const int fd = ::open(takenPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        lock(fd);
    const RegularFile::Contents contents = RegularFile::read(taken, maxBytes);
    if (fd >= 0)
        ::close(fd);
    ::unlink(takenPath.constData());
    if (contents.readError)
        return {};
    QStringList messages;
    for (const QByteArray& line : contents.bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            messages.append(QString::fromUtf8(line).trimmed());
    }
    return messages;
}

} // namespace vantrel
