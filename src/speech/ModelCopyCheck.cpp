// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/ModelCopyCheck.h"

#include "ondevice/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Decides whether a speech model file on disk may be loaded. check() goes from cheap tests to
// costly ones: folder and file status, size, then the SHA-256 of the opened file, which is skipped
// when the memory of verified copies knows it. Shared copies must also pass the owner and
// permission test. A usable result carries the path to load and, when a digest was checked, the
// open file behind that path.
std::optional<struct stat> statWithoutFollowing(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// `reason` is a short phrase; `problem` is the longer text with advice, given just for a wrong
// size found by name and for a wrong digest.
ModelCopyCheck::Outcome untrusted(const QString& reason, const QString& problem = {}) {
    return {ModelCopyCheck::Verdict::untrusted, reason, problem, {}, {}};
}

QString wrongSize(const QString& file, qint64 size, qint64 expected) {
    const QFileInfo info(file);
    return QStringLiteral("The speech model copy \u201C%1\u201D in %2 has %3 bytes, not the expected %4, so it was "
                          "not used: copy the whole file again, then press Retry.")
        .arg(info.fileName(), info.path())
        .arg(size)
        .arg(expected);
}

QString wrongDigest(const QString& file, const QString& digest, const QString& expected) {
    const QFileInfo info(file);
    // All four values go into one arg() call, so a percent marker inside the file name or folder
    // is left as it is.
    return QStringLiteral("The speech model copy \u201C%1\u201D in %2 has the expected size, but its SHA-256 is %3, "
                          "not the expected %4: it is damaged or another version, so it was not used. Copy the file "
                          "again, then press Retry.")
        .arg(info.fileName(), info.path(), digest, expected);
}

// The owner must be root or the effective user: of their files, mode 0644 passes and 0664 does
// not.
bool isSafeStatus(const struct stat& status) {
    const bool rightOwner = status.st_uid == 0 || status.st_uid == ::geteuid();
    return rightOwner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool ModelCopyCheck::isSafeSharedItem(const QString& path, bool folder) {
    const std::optional<struct stat> status = statWithoutFollowing(path);
    if (!status)
        return false;
    // The status is that of the item itself, so a symbolic link is neither a folder nor a regular
    // file and fails either way.
    const bool rightKind = folder ? S_ISDIR(status->st_mode) : S_ISREG(status->st_mode);
    return rightKind && isSafeStatus(*status);
}

ModelCopyCheck::Outcome ModelCopyCheck::check(const QString& modelFolder, const SpeechModelSpec& spec, bool shared,
                                              const std::atomic_bool* cancelled, const VerifiedCopyMemory& memory) {
    const QString root = QFileInfo(modelFolder).path();
    // A folder that does not exist skips the ownership test and ends as `missing` below, not as
    // `untrusted`.
    const bool folderThere = statWithoutFollowing(modelFolder).has_value();
    // A folder another account could change is not written into or read from.
    if (shared && folderThere && (!isSafeSharedItem(root, true) || !isSafeSharedItem(modelFolder, true)))
        return untrusted(QStringLiteral("a link, another owner, or writable by group or others"));
    const QString file = QDir(modelFolder).filePath(spec.fileName);
    const std::optional<struct stat> status = statWithoutFollowing(file);
    if (!status)
        return {Verdict::missing, QStringLiteral("no model file"), {}, {}, {}};
    if (!S_ISREG(status->st_mode))
        return untrusted(QStringLiteral("the model file is not a regular file"));
    // A size of 0 or less in the spec turns this test off. It comes before the hashing, so a
    // partly copied file is refused without being read.
    if (spec.fileSize > 0 && status->st_size != spec.fileSize)
        return untrusted(QStringLiteral("the model file has %1 bytes, not %2").arg(status->st_size).arg(spec.fileSize),
                         wrongSize(file, status->st_size, spec.fileSize));
    // Without a digest the content cannot be checked: a shared copy is refused, while an own copy
    // is accepted by its plain path with no file held open.
    if (spec.fileSha256.isEmpty()) {
        if (shared)
            return untrusted(QStringLiteral("no model digest is configured"));
        return {Verdict::usable, {}, {}, file, {}};
    }
    // Everything below is decided on one descriptor, and the loader is given that descriptor's path: a file
    // swapped in at the name after the hashing is never what gets loaded.
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return untrusted(QStringLiteral("the model file cannot be opened"));
    auto opened = std::make_shared<QFile>();
    // On success the QFile owns the descriptor and closes it on every later return; on failure it
    // must be closed by hand.
    if (!opened->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return untrusted(QStringLiteral("the model file cannot be opened"));
    }
    struct stat openStatus {};
    // Kind, owner and size are tested again on the descriptor, because the name may have come to
    // stand for another file between lstat and open.
    if (::fstat(descriptor, &openStatus) != 0 || !S_ISREG(openStatus.st_mode) || (shared && !isSafeStatus(openStatus)))
        return untrusted(QStringLiteral("the model file has another owner or is writable by group or others"));
    if (spec.fileSize > 0 && openStatus.st_size != spec.fileSize)
        return untrusted(QStringLiteral("the model file changed while it was checked"));
    const std::optional<VerifiedCopyMemory::Identity> identity = VerifiedCopyMemory::Identity::of(descriptor);
    const QString loadPath = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
    // A match on path, identity and expected digest saves reading the whole file again. Without an
    // identity the file is hashed on each check and not remembered.
    if (identity && memory.remembers(file, *identity, spec.fileSha256))
        return {Verdict::usable, {}, {}, loadPath, std::move(opened)};
    const Result<QString> digest = FileDigest::sha256Hex(*opened, cancelled);
    if (!digest)
        return untrusted(digest.error().detail);
    // The comparison is exact, letter case included, so the spec's digest must be written the way
    // sha256Hex() writes it.
    if (digest.value() != spec.fileSha256)
        return untrusted(QStringLiteral("the model file's digest does not match"),
                         wrongDigest(file, digest.value(), spec.fileSha256));
    if (identity)
        memory.remember(file, *identity, spec.fileSha256);
    // The open file travels with the path: /proc/self/fd/7 leads to this file just as long as
    // descriptor 7 stays open, so the receiver must keep it until loading is done.
    return {Verdict::usable, {}, {}, loadPath, std::move(opened)};
}

} // namespace vantrel
