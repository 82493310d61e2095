// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vantrel::test {

/**
 * A folder as a small disk of its own (a 256 KiB tmpfs, so root only) that can be filled up, made read-only or
 * its folder unwritable, and then freed or made writable again, the way a clinician or an administrator would.
 * Unmounted when it ends; make it before whatever writes into the folder, so that ends first.
 */
class SmallDisk {
public:
    explicit SmallDisk(QString folder) : m_folder(std::move(folder)) {}
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Mounts the disk over the folder; false when this process may not mount (not root).
    [[nodiscard]] bool mount() {
        m_mounted =
            ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        return m_mounted;
    }

    /// Fills every byte left with a file of its own.
    void fill() const {
        QFile filler(fillerPath());
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void free() const { QVERIFY(QFile::remove(fillerPath())); }

    void setReadOnly(bool readOnly) const {
        QCOMPARE(::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr,
                         MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), options),
                 0);
    }

    /// Takes the clinician's right to write into `folder` (the disk's own, or one on it) away, or gives it back.
    /// Root writes whatever the mode says, so the folder is made immutable as well: creating or renaming in it
    /// then fails for root too.
    static void setWritable(const QString& folder, bool writable) {
        // An immutable folder's mode cannot change: the mode goes first, and comes back last.
        if (!writable)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        int flags = 0;
        bool flagged = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = writable ? flags & ~FS_IMMUTABLE_FL : flags | FS_IMMUTABLE_FL;
        flagged = flagged && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        QVERIFY(flagged);
        if (writable)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    /// The name of the file fill() makes, to leave out of listings.
    static QString fillerName() { return QStringLiteral("filler"); }

private:
    static constexpr const char* options = "size=256k,mode=0700";
    QString fillerPath() const { return QDir(m_folder).filePath(fillerName()); }

    QString m_folder;
    bool m_mounted = false;
};

} // namespace vantrel::test
