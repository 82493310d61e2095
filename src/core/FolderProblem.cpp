// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FolderProblem.h"

#include "core/SaveFailureText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

std::optional<QString> folderProblem(const QString& what, const QString& folder) {
    // The deepest part of the path that is there: everything below it is made when needed, in it.
    QString path = QDir::cleanPath(folder);
    struct stat link {};
    while (::lstat(QFile::encodeName(path).constData(), &link) != 0) {
        // Not there, or below a part that is not a folder: that part is looked at next.
        if ((errno != ENOENT && errno != ENOTDIR) || path == QDir::rootPath())
            return saveFailureText(what, path, errno);
        path = QFileInfo(path).absolutePath();
    }
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && ::stat(QFile::encodeName(path).constData(), &target) != 0)
        return QCoreApplication::translate("FolderProblem",
                                           "%1 cannot be saved: %2 is a link to %3, which is not there. Make that "
                                           "folder, or remove the link, then start Vantrel again.")
            .arg(what, path, QFileInfo(path).symLinkTarget());
    if (!S_ISDIR(target.st_mode))
        return QCoreApplication::translate("FolderProblem",
                                           "%1 cannot be saved: %2 is a file, where a folder should be. Rename or "
                                           "move that file, then start Vantrel again.")
            .arg(what, path);
    // Inside the home folder everything should be the user's own: one of another user's is theirs to change.
    const QString home = QDir::homePath() + u'/';
    for (QString part = path; part.startsWith(home); part = QFileInfo(part).absolutePath()) {
        struct stat owner {};
        if (::stat(QFile::encodeName(part).constData(), &owner) == 0 && owner.st_uid != ::geteuid())
            return QCoreApplication::translate("FolderProblem",
                                               "%1 cannot be saved: the folder %2 belongs to another user. Make it "
                                               "yours again (sudo chown -R \"$USER\" \"%2\"), then start Vantrel "
                                               "again.")
                .arg(what, part);
    }
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
        return saveFailureText(what, path, errno);
    return std::nullopt;
}

} // namespace vantrel
