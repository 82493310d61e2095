// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeptLaunchMessages.h"

#include "core/RegularFile.h"
#include "core/WriterLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

/// The file opened with `flags` when it is a regular file of this user's own; -1 otherwise. Never through a
/// link, never blocking on a pipe put in its place.
int openOwn(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 && RegularFile::notOwnRegularFile(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

KeptLaunchMessages::KeptLaunchMessages(const QString& channel) : m_path(channel + QStringLiteral(".kept")) {}

bool KeptLaunchMessages::keep(const QString& message) const {
    const QByteArray line = message.toUtf8().replace('\n', ' ') + '\n';
    // Under the lock takeAll() takes too: appends of two launches do not mix, and none lands in a file being taken.
    WriterLock lock;
    if (lock.take(m_path))
        return false;
    const int fd = openOwn(QFile::encodeName(m_path), O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool kept = ::fstat(fd, &status) == 0 && status.st_size + line.size() <= maxBytes &&
                      ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return kept;
}

QStringList KeptLaunchMessages::takeAll() const {
    WriterLock lock;
    if (lock.take(m_path))
        return {};
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = openOwn(path, O_RDONLY);
    if (fd < 0)
        return {};
    QFile file;
    QByteArray bytes;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = file.read(maxBytes);
    else
        ::close(fd);
    // Taken: a message kept next waits for this lock and starts a new file.
    ::unlink(path.constData());
    QStringList messages;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            messages.append(QString::fromUtf8(line).trimmed());
    }
    return messages;
}

} // namespace vantrel
