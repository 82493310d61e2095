// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

/// The files in an application file's place that are there but must not be read.
enum class UntrustedFile {
    pipe,             ///< a named pipe: a plain open waits for a writer for ever
    noReadPermission, ///< mode 000: refused by its mode, since root may open it anyway
    otherOwner,       ///< another user's file (root only: it takes chown)
    linkToOtherOwner, ///< a link to another user's file (root only)
    tooLarge,         ///< good content padded with spaces to one byte over the reader's bound
};

/// The rows of a table over every kind of untrusted file.
inline void addUntrustedFileRows() {
    QTest::addColumn<UntrustedFile>("untrusted");
    QTest::newRow("a pipe") << UntrustedFile::pipe;
    QTest::newRow("mode 000") << UntrustedFile::noReadPermission;
    QTest::newRow("another user's file") << UntrustedFile::otherOwner;
    QTest::newRow("a link to another user's file") << UntrustedFile::linkToOtherOwner;
    QTest::newRow("over the size bound") << UntrustedFile::tooLarge;
}

inline bool needsRoot(UntrustedFile untrusted) {
    return untrusted == UntrustedFile::otherOwner || untrusted == UntrustedFile::linkToOtherOwner;
}

/// The user the files of another user belong to.
constexpr uid_t otherUser = 65534;

/**
 * Puts `untrusted` at `path`: a file that would read as `bytes` were it trusted (a pipe holds nothing);
 * `maxBytes` is the reader's bound. A link's target is `path` with ".link-target" added.
 */
inline void makeUntrusted(UntrustedFile untrusted, const QString& path, const QByteArray& bytes, qint64 maxBytes) {
    const QString file = untrusted == UntrustedFile::linkToOtherOwner ? path + QStringLiteral(".link-target") : path;
    if (untrusted == UntrustedFile::pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    }
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray content = bytes;
        if (untrusted == UntrustedFile::tooLarge)
            content.append(QByteArray(maxBytes + 1 - bytes.size(), ' '));
        QCOMPARE(out.write(content), content.size());
    }
    if (untrusted == UntrustedFile::noReadPermission)
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0), 0);
    if (needsRoot(untrusted))
        QCOMPARE(::chown(QFile::encodeName(file).constData(), otherUser, otherUser), 0);
    if (untrusted == UntrustedFile::linkToOtherOwner)
        QVERIFY(QFile::link(file, path));
}

/// What is at `path`, as far as a change to it would show: the kind, mode, owner and size, a link's target,
/// and the bytes of a file that can be read.
inline QString fileState(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    QString state = QStringLiteral("%1 %2 %3 %4")
                        .arg(status.st_mode & S_IFMT, 0, 8)
                        .arg(status.st_mode & 07777, 0, 8)
                        .arg(status.st_uid)
                        .arg(status.st_size);
    if (S_ISLNK(status.st_mode))
        return state + QStringLiteral(" -> ") + fileState(QFile::symLinkTarget(path));
    QFile file(path);
    if (S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly))
        state += QLatin1Char(' ') + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    return state;
}

} // namespace vantrel::test
