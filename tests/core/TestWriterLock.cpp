// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WriterLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

constexpr uid_t nobody = 65534;

/// The owner of `path` itself (a link is not followed); nobody's when it is missing.
uid_t ownerOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_uid : nobody;
}

} // namespace

/// A lock file left beside the file serves only when it is the user's own: another user could hold it, or take
/// it away, whenever they like.
class TestWriterLock : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void onlyTheUsersOwnLockFileIsTaken_data() {
        QTest::addColumn<bool>("anotherUsers");
        QTest::newRow("the user's own, left by an earlier run") << false;
        QTest::newRow("another user's") << true;
    }
    void onlyTheUsersOwnLockFileIsTaken() {
        QFETCH(bool, anotherUsers);
        const QString path = m_dir.filePath(anotherUsers ? QStringLiteral("theirs") : QStringLiteral("own"));
        const QString lockPath = WriterLock::lockPath(path);
        const QByteArray lockName = QFile::encodeName(lockPath);
        {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(::chmod(lockName.constData(), 0600), 0);
        if (anotherUsers && (::geteuid() != 0 || ::lchown(lockName.constData(), nobody, nobody) != 0))
            QSKIP("making a file of another user needs root");
        const uid_t owner = ownerOf(lockPath);

        WriterLock lock;
        const std::optional<WriterLock::Refusal> refused = lock.tryTake(path);
        QCOMPARE(refused.has_value(), anotherUsers);
        QCOMPARE(lock.isHeld(), !anotherUsers);
        if (refused)
            QVERIFY(!refused->heldElsewhere); // the file cannot serve; no other writer holds it
        QCOMPARE(ownerOf(lockPath), owner);   // left as it was
    }
};

QTEST_GUILESS_MAIN(TestWriterLock)
#include "TestWriterLock.moc"
