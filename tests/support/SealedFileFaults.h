// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/FileBytes.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace vantrel::test {

/// The ways the disk can fail a store's sealed file.
enum class SealedFileFault {
    missingWithBackup, ///< the file is gone, its ".bak" copy is there
    fifo,              ///< a named pipe stands in the file's place
    unreadable,        ///< one byte of the file changed: it no longer opens
    fullDisk,          ///< the file reads, but nothing more fits on the disk
    readOnlyDisk,      ///< the file reads, but the disk takes no writes
};

/// The rows every store's fault table has: one per fault.
inline void addSealedFileFaultRows() {
    QTest::addColumn<SealedFileFault>("fault");
    QTest::newRow("missing file with .bak") << SealedFileFault::missingWithBackup;
    QTest::newRow("FIFO in its place") << SealedFileFault::fifo;
    QTest::newRow("unreadable file") << SealedFileFault::unreadable;
    QTest::newRow("full disk") << SealedFileFault::fullDisk;
    QTest::newRow("read-only disk") << SealedFileFault::readOnlyDisk;
}

/// Whether the store cannot open what the file held, and so must not save over it.
inline bool pausesSaving(SealedFileFault fault) {
    return fault == SealedFileFault::fifo || fault == SealedFileFault::unreadable;
}
/// Whether the store opens the file, but its writes fail.
inline bool failsWrites(SealedFileFault fault) {
    return fault == SealedFileFault::fullDisk || fault == SealedFileFault::readOnlyDisk;
}

/**
 * A store's folder as a small disk of its own (SmallDisk, so root only), on which one fault is put over a
 * sealed file the store has written twice (so it has a ".bak" too), and lifted again the way a clinician
 * or an administrator would: the pipe replaced by the file, space freed, the disk writable again.
 * Unmounted when it ends; make it before the stores that use the folder, so they end first.
 */
class SealedFileFaults {
public:
    explicit SealedFileFaults(QString folder) : m_folder(folder), m_disk(std::move(folder)) {}

    /// Mounts the folder's disk; false when this process may not mount (not root).
    [[nodiscard]] bool mount() { return m_disk.mount(); }

    /// Puts `fault` in place over `fileName` in the folder.
    void apply(SealedFileFault fault, const QString& fileName) {
        m_path = QDir(m_folder).filePath(fileName);
        m_fault = fault;
        m_good = readBytes(m_path);
        QVERIFY(!m_good.isEmpty());
        QVERIFY(QFileInfo(m_path + QStringLiteral(".bak")).isFile());
        switch (fault) {
        case SealedFileFault::missingWithBackup:
            QVERIFY(QFile::remove(m_path));
            break;
        case SealedFileFault::fifo:
            QVERIFY(QFile::remove(m_path));
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
            break;
        case SealedFileFault::unreadable: {
            QByteArray damaged = m_good;
            damaged[20] = char(damaged[20] ^ 0x01);
            writeBytes(m_path, damaged);
            break;
        }
        case SealedFileFault::fullDisk:
            m_disk.fill();
            break;
        case SealedFileFault::readOnlyDisk:
            m_disk.setReadOnly(true);
            break;
        }
    }

    /// Ends the fault; a file that was put aside or damaged gets its good bytes back.
    void lift() {
        switch (m_fault) {
        case SealedFileFault::missingWithBackup:
            break;
        case SealedFileFault::fifo:
            QVERIFY(QFile::remove(m_path));
            writeBytes(m_path, m_good);
            break;
        case SealedFileFault::unreadable:
            writeBytes(m_path, m_good);
            break;
        case SealedFileFault::fullDisk:
            m_disk.free();
            break;
        case SealedFileFault::readOnlyDisk:
            m_disk.setReadOnly(false);
            break;
        }
    }

    /// The file's bytes before the fault.
    const QByteArray& goodBytes() const { return m_good; }
    /// Whether the file in place is the one the fault left: a pipe still, or the same bytes.
    bool fileUntouched() const {
        if (m_fault == SealedFileFault::fifo)
            return QFileInfo(m_path).isFile() == false && QFileInfo::exists(m_path);
        if (m_fault == SealedFileFault::missingWithBackup)
            return !QFileInfo::exists(m_path);
        QByteArray expected = m_good;
        if (m_fault == SealedFileFault::unreadable)
            expected[20] = char(expected[20] ^ 0x01);
        return readBytes(m_path) == expected;
    }
    /// The folder's files other than the ones the fixture made.
    QStringList files() const {
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        names.removeAll(SmallDisk::fillerName());
        return names;
    }

private:
    QString m_folder;
    SmallDisk m_disk;
    QString m_path;
    SealedFileFault m_fault = SealedFileFault::missingWithBackup;
    QByteArray m_good;
};

} // namespace vantrel::test
