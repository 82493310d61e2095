// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedFile.h"

#include "core/RegularFile.h"
#include "core/SaveFailureText.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantrel {

namespace {

/// How much of a new file is written before the disk is asked to start on it.
constexpr qint64 startWritingEvery = 8 << 20;

/// Why `path` could not be saved, naming its folder and the step that helps where there is one.
Error writeError(const QString& path, int code) {
    const QFileInfo file(path);
    return Error::failure(saveFailureText(file.fileName(), file.absolutePath(), code), qt_error_string(code));
}

// The file that a link in `path`'s place names, followed to its end: a save replaces that file, not the link.
QString replacedFile(const QString& path) {
    QFileInfo file(path);
    for (int depth = 0; depth < 32 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.filePath();
}

// The file a save writes, beside the one it replaces and named as removeStaleSaveTemporaries() expects (the
// file's name, a dot and six letters or digits), so one a killed save left is found. Removed unless committed.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }

    bool isOpen() const { return m_fd >= 0; }

    Result<void> open(const QString& replaced) {
        m_replaced = replaced;
        m_name = QFile::encodeName(replaced) + ".XXXXXX";
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC); // owner-only
        if (m_fd < 0) {
            const int code = errno;
            m_name.clear();
            return writeError(replaced, code);
        }
        struct stat previous {};
        if (::stat(QFile::encodeName(replaced).constData(), &previous) == 0)
            ::fchmod(m_fd, previous.st_mode & 07777);
        return {};
    }

    Result<void> write(QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const ssize_t done = ::write(m_fd, bytes.data(), size_t(bytes.size()));
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                return writeError(m_replaced, errno);
            m_written += done;
            bytes = bytes.sliced(done);
        }
        // The disk starts on what is written while the rest is still being made, so the sync at the end waits
        // for the last part only. Only a request: the sync is what makes the file durable.
        if (m_written - m_started >= startWritingEvery) {
            ::sync_file_range(m_fd, m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
            m_started = m_written;
        }
        return {};
    }

    /// Syncs the data and closes the file; false with errno set when either fails.
    bool finish() { return ::fdatasync(m_fd) == 0 && ::close(std::exchange(m_fd, -1)) == 0; }

    /// Renames the finished file to `path`, which then owns it; false with errno set.
    bool commitAs(const QString& path) {
        if (::rename(m_name.constData(), QFile::encodeName(path).constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    QString m_replaced;
    QByteArray m_name;
    int m_fd = -1;
    qint64 m_written = 0;
    qint64 m_started = 0; // how much of it the disk was asked to write out
};

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

enum class Backup { none, linked, moved };

// The backup a save replaces, kept open past its last name: freeing a file of the history's size costs
// the disk about as much as sealing it, so that happens once the save is done, on the thread pool.
class RetiredBackup {
public:
    explicit RetiredBackup(const QByteArray& name)
        : m_fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
    RetiredBackup(const RetiredBackup&) = delete;
    RetiredBackup& operator=(const RetiredBackup&) = delete;
    ~RetiredBackup() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void releaseLater() {
        if (m_fd >= 0)
            QThreadPool::globalInstance()->start([fd = std::exchange(m_fd, -1)] { ::close(fd); });
    }

private:
    int m_fd;
};

// Makes the file being replaced its backup without copying a byte: a second name for it when the
// filesystem allows hard links, else the file itself renamed (the new file is complete and on disk by
// then, so the file is missing only until the commit that follows). Saved files are never written in
// place, so the backup keeps what it names. Errors are ignored: they never stop a write.
Backup backUpPrevious(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray backup = QFile::encodeName(SealedFile::backupPath(path));
    struct stat status {};
    if (::stat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode)) // a pipe or device is no backup
        return Backup::none;
    // Without a backup for this instant the file is still the complete previous copy.
    if (::unlink(backup.constData()) != 0 && errno != ENOENT)
        return Backup::none;
    // Following a link in the file's place, as the save does: the backup names the file's old content.
    if (::linkat(AT_FDCWD, file.constData(), AT_FDCWD, backup.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Backup::linked;
    // Only the file itself: a link renamed would go on naming what the save writes.
    if (::lstat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return Backup::none;
    return ::rename(file.constData(), backup.constData()) == 0 ? Backup::moved : Backup::none;
}

} // namespace

QString SealedFile::backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

Result<QString> SealedFile::setAside(const QString& path) {
    // Each start that finds an unreadable file may add one.
    constexpr int maxSetAside = 100;
    const QByteArray from = QFile::encodeName(path);
    int code = EEXIST;
    for (int n = 1; n <= maxSetAside && code == EEXIST; ++n) {
        const QString name = path + QStringLiteral(".unreadable") + (n > 1 ? QStringLiteral(".%1").arg(n) : QString());
        const QByteArray to = QFile::encodeName(name);
        // A link fails on a name taken, where a rename would replace what has it.
        if (::link(from.constData(), to.constData()) != 0) {
            code = errno;
            continue;
        }
        if (::unlink(from.constData()) == 0)
            return name;
        code = errno;
        ::unlink(to.constData()); // the link just made: the file stays where it was, alone
    }
    const QString reason =
        code == EEXIST ? QStringLiteral("%1 copies are set aside already").arg(maxSetAside) : qt_error_string(code);
    return Error::failure(reason, reason);
}

Result<void> SealedFile::replace(const QString& path, const Producer& produce) {
    const QString replaced = replacedFile(path);
    TemporaryFile file;
    const Result<void> produced = produce([&](QByteArrayView bytes) -> Result<void> {
        if (!file.isOpen())
            if (Result<void> opened = file.open(replaced); !opened)
                return opened;
        return file.write(bytes);
    });
    if (!produced)
        return produced;
    if (!file.isOpen())
        if (Result<void> opened = file.open(replaced); !opened) // nothing produced: an empty file
            return opened;
    if (!file.finish())
        return writeError(replaced, errno);
    // Only once the new file is complete on disk: a failed write leaves the file and its backup as they were.
    RetiredBackup retired(QFile::encodeName(backupPath(path)));
    const Backup backup = backUpPrevious(path);
    if (!file.commitAs(replaced)) {
        const int code = errno;
        if (backup == Backup::moved)
            QFile::rename(backupPath(path), path);
        return writeError(replaced, code);
    }
    syncFolder(replaced);
    // The backup is made beside `path`: where a link there names a file elsewhere, that folder holds it.
    if (backup != Backup::none && QFileInfo(path).absolutePath() != QFileInfo(replaced).absolutePath())
        syncFolder(path);
    retired.releaseLater();
    return {};
}

SealedFile::Contents SealedFile::read(const QString& path, qint64 limit) { return RegularFile::read(path, limit); }

} // namespace vantrel
