// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SharedModelStore.h"

#include "core/FolderWalk.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "resources/AppIconLocator.h"
#include "speech/ModelCopyCheck.h"
#include "speech/ParakeetModelLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Decides where models live and who may read them. ensureSharedModelsFolder() offers the
// machine-wide folder only when its checks pass; std::nullopt sends the caller to the per-user
// root. Loading the speech model is left to ParakeetModelLoad, while the diarizer's models are
// prepared by a function the caller passes in. Models newly placed in the shared folder are then
// opened for reading by other accounts, through descriptors, so that the item examined is the item
// changed.
VANTREL_LOG_CATEGORY(lcSharedModelStore, "SharedModelStore")

namespace vantrel {

namespace {

// O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
// waiting if a FIFO is found there.
constexpr int openWithoutFollowing = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Widens an open item's mode; only items this user owns, so nothing of another account is touched.
void widen(int fd, const struct stat& status) {
    if (status.st_uid != ::geteuid())
        return;
    // Folders need the search bit besides read: 0700 becomes 0755, and a file's 0600 becomes 0644.
    // Bits are only added, and the mask drops the file type, which is not part of a mode to set.
    const mode_t added = S_ISDIR(status.st_mode) ? 055 : 044;
    (void)::fchmod(fd, (status.st_mode & 07777) | added);
}

/// Creates `folder` and its missing parents with mode 0755, whatever the process's umask (the application's
/// own is 077), so every account reaches the shared models.
bool makeFolderForAllUsers(const QString& folder) {
    // Climbs until a parent exists. At the root the parent equals the folder itself, which ends
    // the recursion.
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !QFileInfo::exists(parent) && !makeFolderForAllUsers(parent))
        return false;
    const QByteArray name = QFile::encodeName(folder);
    // A folder that another process made in the meantime counts as success and keeps its mode.
    if (::mkdir(name.constData(), 0755) != 0)
        return errno == EEXIST;
    // mkdir() applies the umask, so under 077 the requested 0755 comes out as 0700; chmod() does
    // not.
    return ::chmod(name.constData(), 0755) == 0;
}

} // namespace

QString SharedModelStore::sharedModelsRoot(const Settings& settings) {
    return settings.value(SettingsKeys::speechModelsSharedRoot);
}

QString SharedModelStore::perUserModelsRoot() { return modelsDirectory(); }

std::optional<QString> SharedModelStore::ensureSharedModelsFolder(const Settings& settings, const QString& folderName) {
    const QString root = sharedModelsRoot(settings);
    const QFileInfo item(QDir(root).filePath(folderName));
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
    if (item.exists() || item.isSymLink()) {
        // Used read-only when it is already there, but only from a folder no other account can change.
        if (ModelCopyCheck::isSafeSharedItem(root, true))
            return root;
        qCWarning(lcSharedModelStore, "Not using %s: a link, another owner, or writable by group or others",
                  qPrintable(root));
        return std::nullopt;
    }
    if (!QFileInfo(root).isSymLink() && !QFileInfo::exists(root))
        makeFolderForAllUsers(root);
    // The model is still to be written here, so the root must also be writable for this user. This
    // test also covers a failed makeFolderForAllUsers().
    if (ModelCopyCheck::isSafeSharedItem(root, true) && ::access(QFile::encodeName(root).constData(), W_OK) == 0)
        return root;
    return std::nullopt;
}

void SharedModelStore::loadParakeetModels(const Settings& settings, Progress progress, QObject* context,
                                          const CancelToken& token, ParakeetProvider::ModelDone done) {
    ParakeetModelLoad::start(settings, std::move(progress), context, token, std::move(done));
}

// The returned loader holds `settings` by reference, so the settings must outlive it.
ParakeetProvider::ModelLoader SharedModelStore::parakeetModelLoader(const Settings& settings) {
    return
        [&settings](Progress progress, QObject* context, const CancelToken& token, ParakeetProvider::ModelDone done) {
            loadParakeetModels(settings, std::move(progress), context, token, std::move(done));
        };
}

Result<void> SharedModelStore::prepareDiarizerModels(const Settings& settings, const PrepareModels& prepareModels) {
    const QString folderName = QStringLiteral("speaker-diarization");
    const std::optional<QString> root = ensureSharedModelsFolder(settings, folderName);
    if (!root) {
        qCInfo(lcSharedModelStore, "Diarizer: using per-user cache");
        return prepareModels(perUserModelsRoot());
    }
    const QString folder = QDir(*root).filePath(folderName);
    // Noted before prepareModels() runs, because only a folder that appears during this call is
    // opened to other accounts.
    const bool existed = QFileInfo::exists(folder);
    qCInfo(lcSharedModelStore, "Diarizer: %s shared models at %s", existed ? "loading" : "downloading",
           qPrintable(*root));
    Result<void> prepared = prepareModels(*root);
    if (prepared && !existed && QFileInfo(folder).isDir())
        makeReadableByAllUsers(folder);
    return prepared;
}

void SharedModelStore::makeReadableByAllUsers(const QString& folder) {
    const int item = ::open(QFile::encodeName(folder).constData(), openWithoutFollowing | O_DIRECTORY);
    if (item < 0)
        return;
    struct stat status {};
    if (::fstat(item, &status) == 0) {
        widen(item, status);
        forEachItemBelow(item, widen);
    }
    ::close(item);
}

void SharedModelStore::addReadPermission(const QString& path) {
    const int item = ::open(QFile::encodeName(path).constData(), openWithoutFollowing);
    if (item < 0)
        return;
    struct stat status {};
    // Other kinds of item, such as a FIFO or a device, keep their mode.
    if (::fstat(item, &status) == 0 && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
        widen(item, status);
    ::close(item);
}

void SharedModelStore::speechModelProgressText(Phase phase, double fraction, const Progress& handler) {
    if (!handler)
        return;
    // Only the download shows a fraction, rounded to a whole percentage: 0.256 reads as 26%.
    switch (phase) {
    case Phase::downloading:
        return handler(fraction,
                       QStringLiteral("Downloading speech model\u2026 %1%").arg(std::lround(fraction * 100.0)));
    case Phase::loading:
        return handler(std::nullopt, QStringLiteral("Loading speech model into memory\u2026"));
    case Phase::other:
        break;
    }
    handler(std::nullopt, QStringLiteral("Preparing speech model\u2026"));
}

} // namespace vantrel
