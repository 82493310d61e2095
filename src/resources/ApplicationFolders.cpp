// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/ApplicationFolders.h"

#include "core/FolderWalk.h"
#include "core/Settings.h"
#include "resources/AppIconLocator.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::ApplicationFolders {

namespace {

/// Takes every permission of group and others (and the set-id and sticky bits) from an item of this user.
void narrow(int item, const struct stat& status) {
    if (status.st_uid == ::geteuid() && (status.st_mode & 07777) != (status.st_mode & 0700))
        (void)::fchmod(item, status.st_mode & 0700);
}

/// Narrows `folder` (a link to it is followed: it is where the data lives) and everything below it.
void narrowFolder(const QString& folder) {
    const int item = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (item < 0)
        return;
    struct stat status {};
    if (::fstat(item, &status) == 0 && status.st_uid == ::geteuid()) {
        narrow(item, status);
        forEachItemBelow(item, narrow);
    }
    ::close(item);
}

} // namespace

void keepPrivate() {
    ::umask(S_IRWXG | S_IRWXO);
    const QString support = appSupportDirectory();
    narrowFolder(support);
    // In the regular variant the models live inside the application-support folder, walked already.
    const QString models = modelsDirectory();
    if (!QFileInfo(models).absoluteFilePath().startsWith(QFileInfo(support).absoluteFilePath() + u'/'))
        narrowFolder(models);
    narrowFolder(QFileInfo(Settings::defaultFilePath()).absolutePath());
}

} // namespace vantrel::ApplicationFolders
