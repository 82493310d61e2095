// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;

namespace {

constexpr uid_t nobody = 65534;

/// The warnings of the single-instance channel, recorded while it lives.
class ChannelWarnings {
public:
    ChannelWarnings() { s_previous = qInstallMessageHandler(record); }
    ~ChannelWarnings() {
        qInstallMessageHandler(s_previous);
        const QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }
    bool contains(const QString& start) const {
        const QMutexLocker lock(&s_mutex);
        for (const QString& line : s_lines)
            if (line.startsWith(start))
                return true;
        return false;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && qstrcmp(context.category, "com.vantrel.macos.SingleInstance") == 0) {
            const QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

sockaddr_un socketAddress(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    return address;
}

/// A process of another user ("nobody"), ended when this goes. Its work makes only system calls: it runs in a
/// copy of this process that has only the forking thread.
class AnotherUsersProcess {
public:
    /// Connects to the socket `path` and sends `line`.
    static AnotherUsersProcess sending(const QByteArray& path, const QByteArray& line) {
        return AnotherUsersProcess([&] {
            const sockaddr_un address = socketAddress(path.constData());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                return 1;
            const bool sent = ::write(fd, line.constData(), size_t(line.size())) == line.size();
            ::close(fd);
            return sent ? 0 : 2;
        });
    }
    /// Listens on the socket `path`, taking every connection and reading it to its end, until it is ended.
    static AnotherUsersProcess listening(const QByteArray& path) {
        return AnotherUsersProcess([&] {
            const sockaddr_un address = socketAddress(path.constData());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0)
                return 1;
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char buffer[4096];
                while (client >= 0 && ::read(client, buffer, sizeof(buffer)) > 0) {
                }
                ::close(client);
            }
        });
    }

    AnotherUsersProcess(AnotherUsersProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    ~AnotherUsersProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    /// Waits for the process to end; its exit status, -1 when it did not end normally.
    int finish() {
        int status = 0;
        ::waitpid(std::exchange(m_pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    template <class Work>
    explicit AnotherUsersProcess(Work work) : m_pid(::fork()) {
        if (m_pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
            ::_exit(work());
        }
    }
    pid_t m_pid;
};

bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }
/// Owner and permission bits of `path` itself (a link is not followed), "uid/mode" in octal.
QString ownerAndMode(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1/%2").arg(status.st_uid).arg(status.st_mode & 07777, 0, 8);
}
bool giveToNobody(const QString& path) { return ::lchown(QFile::encodeName(path).constData(), nobody, nobody) == 0; }
bool takeBack(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()) == 0;
}

/// Restores an environment variable when it goes.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* name)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~ScopedVariable() {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_value;
};

} // namespace

/// One process holds the user's channel; a later launch hands it its message; a dead process's socket is
/// reclaimed; no other user can take the channel, feed it or stand in for it.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool isRoot() { return ::geteuid() == 0; }

private Q_SLOTS:
    void aSecondLaunchHandsItsMessageToTheFirst() {
        const QString name = m_dir.filePath(QStringLiteral("instance"));
        QVERIFY2(!SingleInstance::handTo(name, QStringLiteral("activate")), "nobody holds the channel yet");
        QObject context;
        QStringList received;
        const SingleInstance first(name, &context, [&received](const QString& message) { received.append(message); });
        QVERIFY(first.isClaimed());
        // The first process runs its event loop while the second launch waits for it: another thread plays it.
        bool handed = false;
        std::thread second(
            [&] { handed = SingleInstance::handTo(name, QStringLiteral("activate vantrel://oauth/x")); });
        QTRY_COMPARE(received, QStringList{QStringLiteral("activate vantrel://oauth/x")});
        second.join();
        QVERIFY(handed);
    }

    void aDeadProcesssSocketIsReclaimed() {
        const QString name = m_dir.filePath(QStringLiteral("stale"));
        {
            QFile leftover(name); // what a crashed process leaves: a socket file nobody listens on
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        QObject context;
        const SingleInstance claim(name, &context, [](const QString&) {});
        QVERIFY(claim.isClaimed());
    }

    // Where the channel lives: the runtime folder when it is the user's own with mode 0700, else a folder of
    // our own in the cache folder, else nowhere.
    void theChannelLivesOnlyInAPrivateFolder_data() {
        QTest::addColumn<QString>("runtime");  // private, none, another user's, open, link, relative
        QTest::addColumn<QString>("own");      // the own folder before: none, another user's, open
        QTest::addColumn<QString>("expected"); // runtime, own, none
        QTest::newRow("private runtime folder") << "private"
                                                << "none"
                                                << "runtime";
        QTest::newRow("no runtime folder") << "none"
                                           << "none"
                                           << "own";
        QTest::newRow("runtime folder of another user") << "another user's"
                                                        << "none"
                                                        << "own";
        QTest::newRow("runtime folder open to others") << "open"
                                                       << "none"
                                                       << "own";
        QTest::newRow("runtime folder a link to a private one") << "link"
                                                                << "none"
                                                                << "own";
        QTest::newRow("relative runtime folder") << "relative"
                                                 << "none"
                                                 << "own";
        QTest::newRow("own folder open to others is narrowed") << "none"
                                                               << "open"
                                                               << "own";
        QTest::newRow("own folder taken by another user") << "another user's"
                                                          << "another user's"
                                                          << "none";
    }
    void theChannelLivesOnlyInAPrivateFolder() {
        QFETCH(QString, runtime);
        QFETCH(QString, own);
        QFETCH(QString, expected);
        if ((runtime == u"another user's" || own == u"another user's") && !isRoot())
            QSKIP("making a folder of another user needs root");
        const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR");
        const ScopedVariable cacheVariable("XDG_CACHE_HOME");
        QTemporaryDir base;
        const QString runtimeFolder = base.filePath(QStringLiteral("runtime"));
        const QString cacheFolder = base.filePath(QStringLiteral("cache"));
        const QString ownFolder = cacheFolder + QStringLiteral("/com.vantrel.Vantrel");
        QVERIFY(QDir().mkpath(runtimeFolder));
        QVERIFY(setMode(runtimeFolder, 0700));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        if (runtime == u"none") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (runtime == u"another user's") {
            QVERIFY(giveToNobody(runtimeFolder));
        } else if (runtime == u"open") {
            QVERIFY(setMode(runtimeFolder, 0755));
        } else if (runtime == u"link") {
            const QString link = base.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(runtimeFolder, link));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link));
        } else if (runtime == u"relative") {
            qputenv("XDG_RUNTIME_DIR", "runtime");
        }
        if (own != u"none") {
            QVERIFY(QDir().mkpath(ownFolder));
            QVERIFY(setMode(ownFolder, 0755));
            if (own == u"another user's")
                QVERIFY(giveToNobody(ownFolder));
        }

        const QString name = SingleInstance::defaultName();
        const QString socket = QStringLiteral("/com.vantrel.Vantrel.instance");
        if (expected == u"none") {
            QCOMPARE(name, QString());
            QObject context;
            const SingleInstance claim(name, &context, [](const QString&) {});
            QVERIFY(!claim.isClaimed());
        } else if (expected == u"runtime") {
            QCOMPARE(name, runtimeFolder + socket);
        } else {
            QCOMPARE(name, ownFolder + socket);
            QVERIFY(QFileInfo(ownFolder).isDir());
            QCOMPARE(ownerAndMode(ownFolder), QStringLiteral("%1/700").arg(::geteuid()));
        }
        if (runtime == u"another user's")
            QVERIFY(takeBack(runtimeFolder)); // so the temporary folder can be removed
        if (own == u"another user's")
            QVERIFY(takeBack(ownFolder));
    }

    // A channel in any folder but one of the user's own with mode 0700 is neither claimed nor handed to.
    void onlyAPrivateFolderHoldsTheChannel_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("own, mode 0700") << "private" << true;
        QTest::newRow("own, open to others") << "open" << false;
        QTest::newRow("another user's") << "another user's" << false;
        QTest::newRow("a link to a private folder") << "link" << false;
    }
    void onlyAPrivateFolderHoldsTheChannel() {
        QFETCH(QString, folder);
        QFETCH(bool, claimed);
        if (folder == u"another user's" && !isRoot())
            QSKIP("making a folder of another user needs root");
        QTemporaryDir base;
        const QString target = base.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(setMode(target, folder == u"open" ? 0755 : 0700));
        QString used = target;
        if (folder == u"another user's") {
            QVERIFY(giveToNobody(target));
        } else if (folder == u"link") {
            used = base.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(target, used));
        }
        const QString name = used + QStringLiteral("/instance");
        ChannelWarnings warnings;
        QObject context;
        const SingleInstance claim(name, &context, [](const QString&) {});
        QCOMPARE(claim.isClaimed(), claimed);
        QCOMPARE(warnings.contains(QStringLiteral("Running without single-instance")), !claimed);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/instance")), claimed);
        if (folder == u"another user's")
            QVERIFY(takeBack(target));
    }

    // Another user's process at the channel's name (put there by root, or holding a socket file that is ours)
    // is never handed a message, and its socket is never replaced.
    void aChannelHeldByAnotherUserIsNeverUsed() {
        if (!isRoot())
            QSKIP("acting as another user needs root");
        QTemporaryDir open;
        QVERIFY(setMode(open.path(), 0777));
        const QString bound = open.filePath(QStringLiteral("bound"));
        AnotherUsersProcess holder = AnotherUsersProcess::listening(QFile::encodeName(bound));
        QTRY_VERIFY(QFileInfo(bound).exists());
        const QString name = m_dir.filePath(QStringLiteral("taken"));
        QVERIFY(::rename(QFile::encodeName(bound).constData(), QFile::encodeName(name).constData()) == 0);

        QVERIFY(!SingleInstance::handTo(name, QStringLiteral("activate vantrel://oauth/consensus?code=c&state=s")));
        {
            QObject context;
            const SingleInstance claim(name, &context, [](const QString&) {});
            QVERIFY(!claim.isClaimed());
            QCOMPARE(ownerAndMode(name).section(u'/', 0, 0), QString::number(nobody));
        }

        // The socket file made ours: the process at the other end still is not.
        QVERIFY(takeBack(name));
        ChannelWarnings warnings;
        QVERIFY(!SingleInstance::handTo(name, QStringLiteral("activate vantrel://oauth/consensus?code=c&state=s")));
        QVERIFY(warnings.contains(QStringLiteral("The application's channel is held by a process of another user")));
    }

    void aLaunchMessageFromAnotherUserIsRefused() {
        if (!isRoot())
            QSKIP("acting as another user needs root");
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("instance"));
        QObject context;
        QStringList received;
        const SingleInstance claim(name, &context, [&received](const QString& message) { received.append(message); });
        QVERIFY(claim.isClaimed());
        // Opened up afterwards, so that only the check of who connects stands in the other user's way.
        QVERIFY(setMode(folder.path(), 0711));
        QVERIFY(setMode(name, 0777));

        ChannelWarnings warnings;
        AnotherUsersProcess sender = AnotherUsersProcess::sending(
            QFile::encodeName(name), "activate vantrel://oauth/consensus?code=c&state=s\n");
        QCOMPARE(sender.finish(), 0);
        QTRY_VERIFY(warnings.contains(QStringLiteral("Refused a launch message from a process of another user")));
        // The user's own launch still gets through (its folder private again, as it must be for a sender).
        QVERIFY(setMode(folder.path(), 0700));
        std::jthread own([&] { (void)SingleInstance::handTo(name, QStringLiteral("activate")); });
        QTRY_COMPARE(received, QStringList{QStringLiteral("activate")});
    }

    // A message is taken whole or not at all: one over 64 KiB is dropped (and logged), never cut.
    void aMessageOverTheLimitIsDroppedWhole_data() {
        QTest::addColumn<int>("length"); // bytes before the line feed
        QTest::addColumn<bool>("lineFeed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << 64 * 1024 << true << true;
        QTest::newRow("one byte over") << 64 * 1024 + 1 << true << false;
        QTest::newRow("far over, no line feed") << 300 * 1024 << false << false;
    }
    void aMessageOverTheLimitIsDroppedWhole() {
        QFETCH(int, length);
        QFETCH(bool, lineFeed);
        QFETCH(bool, taken);
        const QString name = m_dir.filePath(QStringLiteral("limit-%1").arg(length));
        QObject context;
        QStringList received;
        const SingleInstance claim(name, &context, [&received](const QString& message) { received.append(message); });
        QVERIFY(claim.isClaimed());
        const QString start = QStringLiteral("activate vantrel://oauth/consensus?code=");
        const QString message = start + QString(length - start.size(), u'c');

        ChannelWarnings warnings;
        std::jthread second([&] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return;
            socket.write(message.toUtf8() + (lineFeed ? "\n" : ""));
            socket.waitForBytesWritten(2000);
            socket.waitForDisconnected(2000);
        });
        if (taken) {
            QTRY_COMPARE(received, QStringList{message});
        } else {
            QTRY_VERIFY(warnings.contains(QStringLiteral("Dropped a launch message longer than 65536 bytes")));
            QVERIFY(received.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
