// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/mount.h>

namespace vantrel::test {

/**
 * A folder as a small disk of its own (a 256 KiB tmpfs, so root only) that can be filled up or made
 * read-only, and then freed or made writable again, the way a clinician or an administrator would.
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

    /// The name of the file fill() makes, to leave out of listings.
    static QString fillerName() { return QStringLiteral("filler"); }

private:
    static constexpr const char* options = "size=256k,mode=0700";
    QString fillerPath() const { return QDir(m_folder).filePath(fillerName()); }

    QString m_folder;
    bool m_mounted = false;
};

} // namespace vantrel::test
