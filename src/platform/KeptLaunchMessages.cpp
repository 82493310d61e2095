// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeptLaunchMessages.h"

#include "core/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

KeptLaunchMessages::KeptLaunchMessages(const QString& channel) : m_path(channel + QStringLiteral(".kept")) {}

bool KeptLaunchMessages::keep(const QString& message) const {
    const QByteArray line = message.toUtf8().replace('\n', ' ') + '\n';
    // Never through a link, never blocking on a pipe put in its place; appends of two launches do not mix.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool kept = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                      status.st_size + line.size() <= maxBytes &&
                      ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return kept;
}

QStringList KeptLaunchMessages::takeAll() const {
    const RegularFile::Contents contents = RegularFile::read(m_path, maxBytes);
    if (!contents.exists || contents.readError)
        return {};
    ::unlink(QFile::encodeName(m_path).constData());
    QStringList messages;
    for (const QByteArray& line : contents.bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            messages.append(QString::fromUtf8(line).trimmed());
    }
    return messages;
}

} // namespace vantrel
