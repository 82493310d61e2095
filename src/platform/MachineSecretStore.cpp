// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MachineSecretStore.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Looks up one secret as a file two levels below a root folder, through a chain of checks that
// each end the lookup with an empty result. Names are vetted first, then the root and service
// folders from the outside in, and last the opened item, so its bytes are read only once owner,
// mode, type and size have passed.
VANTREL_LOG_CATEGORY(lcMachineSecrets, "MachineSecretStore")

namespace vantrel {

namespace {

constexpr qint64 maximumItemBytes = 64 * 1024;

// Only the write bits count: root's 0644 passes, 0664 fails on the group bit.
bool isTrusted(const struct stat& info) { return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// A name that stays one path component: no separators, no "." or "..", no hidden names.
bool isPlainName(const QString& name) {
    // A null character would end the path early in the C calls, which would then see another name.
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(0));
}

bool isTrustedFolder(const QString& path) {
    struct stat info {};
    // lstat reports a link as itself, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false; // absent: no store, nothing to report
    if (!S_ISDIR(info.st_mode) || !isTrusted(info)) {
        qCWarning(lcMachineSecrets) << "ignoring" << path << "- it must be a folder owned by root and not writable"
                                    << "by group or others";
        return false;
    }
    return true;
}

} // namespace

QString MachineSecretStore::defaultRoot() { return QStringLiteral("/etc/vantrel/keychain"); }

MachineSecretStore::MachineSecretStore(QString root) : m_root(std::move(root)) {}

std::optional<QByteArray> MachineSecretStore::read(const QString& service, const QString& account) const {
    if (!isPlainName(service) || !isPlainName(account))
        return std::nullopt;
    const QString serviceFolder = QDir(m_root).filePath(service);
    if (!isTrustedFolder(m_root) || !isTrustedFolder(serviceFolder))
        return std::nullopt;

    const QString itemPath = QDir(serviceFolder).filePath(account);
    // O_NOFOLLOW covers only the last path component; the two folders above it were checked by
    // lstat.
    const int fd = ::open(QFile::encodeName(itemPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            qCWarning(lcMachineSecrets) << "cannot open" << itemPath << "-" << qt_error_string(errno);
        return std::nullopt;
    }
    QFile file;
    // From here `file` closes the descriptor on every return; a failed open leaves that to the
    // explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Checked on the open descriptor, so the file cannot be swapped between the check and the read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !isTrusted(info)) {
        qCWarning(lcMachineSecrets) << "ignoring" << itemPath << "- it must be a file owned by root and not writable"
                                    << "by group or others";
        return std::nullopt;
    }
    if (info.st_size > maximumItemBytes) {
        qCWarning(lcMachineSecrets) << "ignoring" << itemPath << "- larger than" << maximumItemBytes << "bytes";
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() also returns what it got before an error, so this check keeps a truncated secret
    // from being returned.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcMachineSecrets) << "cannot read" << itemPath << "-" << file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace vantrel
