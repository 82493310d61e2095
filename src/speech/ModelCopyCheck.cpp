// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/ModelCopyCheck.h"

#include "ondevice/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

std::optional<struct stat> statWithoutFollowing(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

} // namespace

bool ModelCopyCheck::isSafeSharedItem(const QString& path, bool folder) {
    const std::optional<struct stat> status = statWithoutFollowing(path);
    if (!status)
        return false;
    const bool rightKind = folder ? S_ISDIR(status->st_mode) : S_ISREG(status->st_mode);
    const bool rightOwner = status->st_uid == 0 || status->st_uid == ::geteuid();
    return rightKind && rightOwner && (status->st_mode & S_IWOTH) == 0;
}

ModelCopyCheck::Outcome ModelCopyCheck::check(const QString& modelFolder, const SpeechModelSpec& spec, bool shared,
                                              const std::atomic_bool* cancelled) {
    const QString root = QFileInfo(modelFolder).path();
    const bool folderThere = statWithoutFollowing(modelFolder).has_value();
    // A folder another account could change is not written into or read from.
    if (shared && folderThere && (!isSafeSharedItem(root, true) || !isSafeSharedItem(modelFolder, true)))
        return {Verdict::untrusted, QStringLiteral("a link, another owner, or writable by others")};
    const QString file = QDir(modelFolder).filePath(spec.fileName);
    const std::optional<struct stat> status = statWithoutFollowing(file);
    if (!status)
        return {Verdict::missing, QStringLiteral("no model file")};
    if (!S_ISREG(status->st_mode))
        return {Verdict::untrusted, QStringLiteral("the model file is not a regular file")};
    if (spec.fileSize > 0 && status->st_size != spec.fileSize)
        return {Verdict::untrusted, QStringLiteral("the model file has %1 bytes, not %2").arg(status->st_size).arg(spec.fileSize)};
    if (!shared)
        return {Verdict::usable, {}};

    if (!isSafeSharedItem(file, false))
        return {Verdict::untrusted, QStringLiteral("the model file has another owner or is writable by others")};
    if (spec.fileSha256.isEmpty())
        return {Verdict::untrusted, QStringLiteral("no model digest is configured")};
    const Result<QString> digest = FileDigest::sha256Hex(file, cancelled);
    if (!digest)
        return {Verdict::untrusted, digest.error().detail};
    if (digest.value() != spec.fileSha256)
        return {Verdict::untrusted, QStringLiteral("the model file's digest does not match")};
    return {Verdict::usable, {}};
}

} // namespace vantrel
