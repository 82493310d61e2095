// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "store/AesGcm.h"
#include "store/SealedBytes.h"
#include "store/SealedFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using test::readBytes;
using test::writeBytes;

namespace {

using Store = SealedFileStore<QStringList>;

// Checks what SealedFileStore and SealedFile::replace leave on disk after writes that succeed,
// fail partway or are killed, and what a read says about damaged files. makeStore joins a JSON
// encoding of string lists to AES-GCM sealing, and tests replace its seal callback or the file's
// bytes to cause a failure. The helpers ask the file system itself for inodes, link counts and
// open descriptors, so the checks do not rest on the store's own account. The tests share one
// temporary folder, which init empties before each of them.
struct stat statusOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("no file to stat");
    return status;
}
// Two names with the same inode are the same file, which comparing bytes could not tell from a
// copy.
ino_t inode(const QString& path) { return statusOf(path).st_ino; }
nlink_t hardLinks(const QString& path) { return statusOf(path).st_nlink; }

/// The files under `folder` this process holds open, removed ones included.
QStringList openFilesUnder(const QString& folder) {
    QStringList open;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // A descriptor's link to a removed file points at nothing, and QDir lists such broken links
    // under System. The slash added to the folder keeps out a neighbour whose name merely begins
    // the same way.
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
        if (const QString target = QFile::symLinkTarget(descriptors.filePath(fd)); target.startsWith(folder + '/'))
            open << target;
    return open;
}

Store::Seal sealWith(const QByteArray& key) {
    return [key](const QList<QByteArrayView>& parts, const ByteSink& out) { return AesGcm::seal(key, parts, out); };
}

/// A producer of exactly `bytes`, in pieces the size a seal hands on.
SealedFile::Producer writing(const QByteArray& bytes) {
    return [bytes](const ByteSink& write) {
        // With a size of two pieces and 5 bytes, the sink gets a full piece, another full piece,
        // then 5 bytes. The first failed write ends the loop and is returned as it is; empty input
        // writes nothing and succeeds.
        for (qsizetype at = 0; at < bytes.size(); at += AesGcm::pieceBytes)
            if (Result<void> written =
                    write(QByteArrayView(bytes).sliced(at).first(std::min(AesGcm::pieceBytes, bytes.size() - at)));
                !written)
                return written;
        return Result<void>();
    };
}
Store::Unseal openWith(const QByteArray& key) {
    return [key](const QByteArray& sealed) { return AesGcm::open(key, sealed); };
}

// The key belongs to the callbacks and not to the path, so a store made for another path with the
// same key can open a file that was moved there or became a backup.
Store makeStore(const QString& path, const QByteArray& key = QByteArray(32, 'k')) {
    return Store{
        path,
        sealWith(key),
        openWith(key),
        [](const QStringList& list) -> Result<QByteArray> {
            return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
        },
        [](const QByteArray& data) -> Result<QStringList> {
            const QJsonDocument document = QJsonDocument::fromJson(data);
            // A JSON object such as {} parses without error, so it is this check that turns it
            // away after it was unsealed correctly.
            if (!document.isArray())
                return Error::failure(QStringLiteral("not a list"));
            return document.toVariant().toStringList();
        },
        {},
    };
}

} // namespace

class TestSealedFileStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("notes.enc")); }
    QString backup() const { return path() + QStringLiteral(".bak"); }

private Q_SLOTS:
    void init() {
        // This removes the folder itself as well as its contents, so it has to be made again
        // before a store can write into it. It also clears the folder that one data row puts in
        // the file's place.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void roundTripWithoutBackupOnFirstWrite() {
        const Store store = makeStore(path());
        // A file that does not exist yet is a state of its own, distinct from a failed read.
        QCOMPARE(store.read().status, Store::ReadOutcome::Status::absent);
        const QStringList value{"first", "zweite – ü"};
        QVERIFY(store.write(value).ok());
        // Sealing adds a fixed number of bytes whatever the length: this list encodes to 25 bytes
        // of UTF-8, so the file holds 25 plus the overhead.
        QCOMPARE(readBytes(path()).size(), store.encode(value).value().size() + AesGcm::overheadBytes);
        QVERIFY(!readBytes(path()).contains("first"));
        QVERIFY(!QFile::exists(backup()));
        const QFileDevice::Permissions othersMay =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(path()) & othersMay, QFileDevice::Permissions());

        const Store::ReadOutcome outcome = store.read();
        QCOMPARE(outcome.status, Store::ReadOutcome::Status::loaded);
        QCOMPARE(outcome.value, value);
    }

    void backupHoldsThePreviousFile() {
        const Store store = makeStore(path());
        // The same list is written twice on purpose: the two sealed files still differ, so their
        // bytes show which write produced the file and which the backup.
        QVERIFY(store.write({"same"}).ok());
        const QByteArray first = readBytes(path());
        QVERIFY(store.write({"same"}).ok());
        QCOMPARE(readBytes(backup()), first);
        QVERIFY(readBytes(path()) != first); // fresh nonce
        const QByteArray second = readBytes(path());
        QVERIFY(store.write({"third"}).ok());
        QCOMPARE(readBytes(backup()), second);
        QCOMPARE(store.read().value, QStringList{"third"});
    }

    void backupIsThePreviousFileNotACopy() {
        const Store store = makeStore(path());
        QVERIFY(store.write({"first"}).ok());
        const ino_t first = inode(path());
        QVERIFY(store.write({"second"}).ok());
        QCOMPARE(inode(backup()), first);
        // The first file still exists as the backup, so its inode number cannot have been given to
        // the new one: different numbers mean the old file was not written over in place.
        QVERIFY(inode(path()) != first);
        const ino_t second = inode(path());
        QVERIFY(store.write({"third"}).ok());
        QCOMPARE(inode(backup()), second);
        QCOMPARE(hardLinks(backup()), nlink_t(1)); // the older backup is gone, not left linked
        QCOMPARE(hardLinks(path()), nlink_t(1));
        QThreadPool::globalInstance()->waitForDone(); // where the older backup is let go of
        // A descriptor still open on the removed backup would keep its disk space in use, and
        // would be listed here although the name is gone.
        QCOMPARE(openFilesUnder(m_dir.path()), QStringList());
    }

    void failedEncodeOrSealTouchesNothing() {
        Store store = makeStore(path());
        QVERIFY(store.write({"one"}).ok());
        // The second write is what creates the backup, so that both files exist and can be
        // compared after the failure.
        QVERIFY(store.write({"two"}).ok());
        const QByteArray file = readBytes(path());
        const QByteArray previous = readBytes(backup());

        store.seal = [](const QList<QByteArrayView>&, const ByteSink&) -> Result<void> {
            return Error::failure(QStringLiteral("no key"));
        };
        const Result<void> written = store.write({"three"});
        QVERIFY(!written.ok());
        QCOMPARE(written.error().message, QStringLiteral("no key"));
        QCOMPARE(readBytes(path()), file);
        QCOMPARE(readBytes(backup()), previous);
    }

    void aSealFailingPartwayLeavesTheFileAndItsBackup() {
        Store store = makeStore(path());
        QVERIFY(store.write({"one"}).ok());
        QVERIFY(store.write({"two"}).ok());
        const QByteArray file = readBytes(path());
        const QByteArray previous = readBytes(backup());

        store.seal = [](const QList<QByteArrayView>&, const ByteSink& out) -> Result<void> {
            // Three pieces go out before the error, so the write fails with sealed bytes already
            // handed on, unlike a seal that fails at its start.
            if (Result<void> written = out(QByteArray(3 * AesGcm::pieceBytes, 's')); !written)
                return written;
            return Error::failure(QStringLiteral("cipher failed"));
        };
        const Result<void> written = store.write({"three"});
        QCOMPARE(written.error().message, QStringLiteral("cipher failed"));
        QCOMPARE(readBytes(path()), file);
        QCOMPARE(readBytes(backup()), previous);
        // Hidden files are listed too, so a leftover temporary file would show up even if its name
        // began with a dot.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"notes.enc", "notes.enc.bak"}));
    }

    void aReplacedFileKeepsItsPermissionsAndItsLink() {
        const Store store = makeStore(path());
        const QString target = m_dir.filePath(QStringLiteral("elsewhere.enc"));
        QVERIFY(store.write({"one"}).ok());
        QVERIFY(QFile::rename(path(), target));
        QVERIFY(QFile::link(target, path()));
        // Group read is a right that a newly written file does not get, so finding it after the
        // next write shows that the permissions were carried over from the replaced file.
        const QFileDevice::Permissions chosen =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(target, chosen));

        QVERIFY(store.write({"two"}).ok());
        QVERIFY(QFileInfo(path()).isSymLink()); // the file it names was replaced, not the link
        QCOMPARE(QFileInfo(path()).symLinkTarget(), target);
        // Qt also reports what the current user may do, as ReadUser and WriteUser. These are
        // masked out to leave the owner, group and other bits that were set.
        QCOMPARE(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), chosen);
        QCOMPARE(store.read().value, QStringList{"two"});
        QCOMPARE(makeStore(target).read().value, QStringList{"two"});
        // The backup is named after the link and sits beside it, even though the replaced file has
        // another name.
        QCOMPARE(makeStore(backup()).read().value, QStringList{"one"});
    }

    void writeInterruptedBeforeTheRenameKeepsThePreviousFileAndBackup() {
        const Store store = makeStore(path());
        QVERIFY(store.write({"older"}).ok());
        QVERIFY(store.write({"kept"}).ok());
        const QByteArray previous = readBytes(path());
        const QByteArray older = readBytes(backup());

        Result<void> written;
        {
            // The list encodes to 100004 bytes, far above the 4096 allowed, so the write is cut
            // off partway. The limit ends with this block, before the checks run.
            test::FileSizeLimit limit(4096);
            written = store.write({QString(100000, u'x')});
        }
        QVERIFY(!written.ok());
        QVERIFY(!written.error().message.isEmpty());
        QCOMPARE(readBytes(path()), previous);
        QCOMPARE(readBytes(backup()), older);
        QCOMPARE(store.read().value, QStringList{"kept"});
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"notes.enc", "notes.enc.bak"})); // no temporary file left behind
    }

    void killedWriteLeavesThePreviousOrTheNewFile() {
        // Each version is 8 MiB of a single letter, so a file mixing the two, or cut short, equals
        // neither.
        const QByteArray previous(8 << 20, 'p');
        const QByteArray next(8 << 20, 'n');
        QVERIFY(SealedFile::replace(path(), writing(previous)).ok());
        // The delays spread the kill over different stages of the write. A child that finishes
        // first is fine as well, since the new file is one of the two accepted results.
        for (const int delayMs : {0, 2, 5, 10, 20, 40}) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            // The child leaves through _exit, which skips destructors and exit handlers, so it
            // cannot remove the temporary folder it shares with the parent.
            if (child == 0) { // only this thread lives in the child, and the write needs no other
                (void)SealedFile::replace(path(), writing(next));
                ::_exit(0);
            }
            QThread::msleep(delayMs);
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // Read after waitpid has returned, when the child is gone and can no longer change the
            // file.
            const QByteArray found = readBytes(path());
            QVERIFY2(found == previous || found == next, qPrintable(QStringLiteral("killed after %1 ms").arg(delayMs)));
            // Puts the starting content back for the next delay, and shows that whatever the
            // killed write left behind does not block a later one.
            QVERIFY(SealedFile::replace(path(), writing(previous)).ok());
        }
    }

    void unreadableFilesGiveTheirReason_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expectedFailure");
        QTest::newRow("empty") << "empty"
                               << "the file is empty";
        QTest::newRow("27 bytes") << "truncate" << AesGcm::error(AesGcm::Failure::incorrectParameterSize).message;
        QTest::newRow("one byte changed") << "flip" << AesGcm::error(AesGcm::Failure::authenticationFailure).message;
        // AES-GCM's tag check cannot tell a wrong key from altered bytes, so this row and the one
        // before it expect the same message.
        QTest::newRow("another key") << "rekey" << AesGcm::error(AesGcm::Failure::authenticationFailure).message;
        QTest::newRow("not the stored form") << "garbage plaintext"
                                             << "not a list";
        // Just the start of the message is given, because the reason that follows it comes from
        // the system.
        QTest::newRow("a folder in its place") << "folder"
                                               << "could not be read from disk: ";
    }
    void unreadableFilesGiveTheirReason() {
        QFETCH(QString, damage);
        QFETCH(QString, expectedFailure);
        const QByteArray key(32, 'k');
        QVERIFY(makeStore(path(), key).write({"clinical text"}).ok());
        // The damage starts from a validly sealed file. "flip" changes one bit and keeps the
        // length, so the tag check is what fails; "garbage plaintext" is sealed under the right
        // key, so it opens and fails in decoding instead.
        QByteArray bytes = readBytes(path());
        if (damage == u"empty")
            bytes.clear();
        else if (damage == u"truncate")
            bytes.truncate(27);
        else if (damage == u"flip")
            bytes[14] = char(bytes[14] ^ 0x40);
        else if (damage == u"rekey")
            bytes = test::sealed(QByteArray(32, 'x'), "[\"clinical text\"]").value();
        else if (damage == u"garbage plaintext")
            bytes = test::sealed(key, "{}").value();
        if (damage == u"folder") {
            // A folder cannot be created while a file has its name, so the file goes first.
            QVERIFY(QFile::remove(path()));
            QVERIFY(QDir().mkpath(path()));
        } else {
            writeBytes(path(), bytes);
        }

        const Store::ReadOutcome outcome = makeStore(path(), key).read();
        QCOMPARE(outcome.status, Store::ReadOutcome::Status::failed);
        QVERIFY(outcome.value.isEmpty());
        if (damage == u"folder")
            QVERIFY2(outcome.failure.startsWith(expectedFailure) && outcome.failure.size() > expectedFailure.size(),
                     qPrintable(outcome.failure));
        else
            QCOMPARE(outcome.failure, expectedFailure);
        if (damage != u"folder")
            QCOMPARE(readBytes(path()), bytes); // reading never changes the file
    }
};

QTEST_GUILESS_MAIN(TestSealedFileStore)
#include "TestSealedFileStore.moc"
