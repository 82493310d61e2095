// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserOwnership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::UserOwnership {

namespace {

// Answers ownership questions by comparing the owner from lstat(), or the peer's user id from a
// socket, with the process's effective user id. makePrivateFolder() reads the status again after
// creating the folder and once more at the end, so its answer rests on what is on disk. A path
// whose status cannot be read counts neither as private nor as another user's.
std::optional<struct stat> statOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isOwnFolder(const struct stat& status) { return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid(); }

} // namespace

bool isPrivateFolder(const QString& path) {
    const std::optional<struct stat> status = statOf(path);
    return status && isOwnFolder(*status) && (status->st_mode & 0777) == 0700;
}

bool makePrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (!statOf(path)) {
        // The result is not needed: if a parent is still missing, mkdir() below fails. Only the
        // last folder is created with 0700.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // EEXIST means something appeared there after the first look; the checks below decide
        // whether it is acceptable.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const std::optional<struct stat> status = statOf(path);
    if (!status || !isOwnFolder(*status))
        return false;
    // Only the permission bits are compared, so a folder with 0755 is changed to 0700 and one
    // already at 0700 is left alone.
    if ((status->st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return isPrivateFolder(path);
}

bool belongsToAnotherUser(const QString& path) {
    const std::optional<struct stat> status = statOf(path);
    return status && status->st_uid != ::geteuid();
}

bool peerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof(peer);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer))
        return false;
    return peer.uid == ::geteuid();
}

} // namespace vantrel::UserOwnership
