// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeptLaunchMessages.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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

struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = sizeof(sockaddr_un);
};

/// The address of the socket file `path`, or of a name in the abstract namespace when `path` starts with a NUL
/// byte (the name's own bytes follow it, its trailing NULs included).
SocketAddress socketAddress(const QByteArray& path) {
    SocketAddress socket;
    socket.address.sun_family = AF_UNIX;
    if (path.startsWith('\0')) {
        const size_t size = std::min(size_t(path.size()), sizeof(socket.address.sun_path));
        std::memcpy(socket.address.sun_path, path.constData(), size);
        socket.length = socklen_t(offsetof(sockaddr_un, sun_path) + size);
    } else {
        std::strncpy(socket.address.sun_path, path.constData(), sizeof(socket.address.sun_path) - 1);
    }
    return socket;
}

/// The abstract names bound in the system, as socketAddress takes them, each with its socket's inode.
QList<std::pair<QByteArray, QByteArray>> abstractNames() {
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<std::pair<QByteArray, QByteArray>> names;
    // Num RefCount Protocol Flags Type St Inode Path; the path shows NUL bytes as '@'.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7).startsWith('@'))
            names.append({QByteArray(fields.at(7)).replace('@', '\0'), fields.at(6)});
    }
    return names;
}

/// The abstract name a socket of this process is bound to; empty when none is.
QByteArray ownAbstractName() {
    QSet<QByteArray> inodes;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(descriptors.filePath(descriptor)));
        const qsizetype start = target.indexOf("socket:[");
        if (start >= 0)
            inodes.insert(target.mid(start + 8).chopped(1));
    }
    for (const auto& [name, inode] : abstractNames())
        if (inodes.contains(inode))
            return name;
    return {};
}

bool isBound(const QByteArray& abstractName) {
    const auto names = abstractNames();
    return std::any_of(names.begin(), names.end(), [&](const auto& bound) { return bound.first == abstractName; });
}

/// A process of another user ("nobody"), ended when this goes. Its work makes only system calls: it runs in a
/// copy of this process that has only the forking thread.
class AnotherUsersProcess {
public:
    /// Connects to the socket `path` and sends `line`.
    static AnotherUsersProcess sending(const QByteArray& path, const QByteArray& line) {
        return AnotherUsersProcess([&] {
            const SocketAddress address = socketAddress(path);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0)
                return 1;
            const bool sent = ::write(fd, line.constData(), size_t(line.size())) == line.size();
            ::close(fd);
            return sent ? 0 : 2;
        });
    }
    /// Listens on the socket `path` (see socketAddress), taking every connection and reading it to its end, until
    /// it is ended.
    static AnotherUsersProcess listening(const QByteArray& path) {
        return AnotherUsersProcess([&] {
            const SocketAddress address = socketAddress(path);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
                ::listen(fd, 8) != 0)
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

/// A folder made to take no new file while this lives: marked immutable, or covered by a file system without
/// a free inode. Both need root.
class SpoiltFolder {
public:
    enum class Kind { immutable, noInodes };

    SpoiltFolder(const QString& path, Kind kind) : m_path(QFile::encodeName(path)), m_kind(kind) {
        m_spoilt = kind == Kind::immutable
                       ? setImmutable(true)
                       : ::mount("vantrel-test", m_path.constData(), "tmpfs", 0, "nr_inodes=1,mode=0700") == 0;
    }
    ~SpoiltFolder() {
        if (m_spoilt && m_kind == Kind::immutable)
            setImmutable(false);
        else if (m_spoilt)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SpoiltFolder(const SpoiltFolder&) = delete;
    SpoiltFolder& operator=(const SpoiltFolder&) = delete;

    bool isSpoilt() const { return m_spoilt; }

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return set;
    }

    QByteArray m_path;
    Kind m_kind;
    bool m_spoilt = false;
};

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

/// The argument that makes this executable one launch of the race below instead of the tests.
constexpr const char* launchArgument = "--launch";
/// About as long as the application takes to build its window after its claim.
constexpr unsigned long startUpMs = 50;

/// The channel argument that makes a launch use the application's own channels, in the runtime folder and the
/// cache folder its environment names; the test support gives each process a cache folder of its own otherwise.
const QString defaultChannels = QStringLiteral("default");
const char* const launchCache = "VANTREL_LAUNCH_CACHE";

QStringList launchNames(const QString& name) {
    if (name != defaultChannels)
        return {name};
    qputenv("XDG_CACHE_HOME", qgetenv(launchCache));
    return SingleInstance::defaultNames();
}

/**
 * One launch in a process of its own: claims `name` or hands `message` to its holder, and prints its role. As
 * the holder it prints every message it receives, and ends once `expected` have arrived (or after 5 s).
 */
int runLaunch(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    SingleInstance instance(launchNames(arguments.at(2)), arguments.at(3));
    switch (instance.role()) {
    case SingleInstance::Role::holder:
        std::printf("holder\n");
        break;
    case SingleInstance::Role::handedOver:
        std::printf("handed over\n");
        return 0;
    case SingleInstance::Role::unanswered:
        std::printf("unanswered\n");
        return 0;
    case SingleInstance::Role::alone:
        std::printf("alone\n");
        return 0;
    }
    std::fflush(stdout);
    // What the application does between its claim and taking messages: builds its window.
    QThread::msleep(startUpMs);
    int left = arguments.at(4).toInt();
    instance.receive(&app, [&left](const QString& message) {
        std::printf("received %s\n", qPrintable(message));
        std::fflush(stdout);
        if (--left == 0)
            QCoreApplication::quit();
    });
    if (left > 0) {
        QTimer::singleShot(5000, &app, &QCoreApplication::quit);
        app.exec();
    }
    return 0;
}

/// Starts a launch of this executable for the channel `name`, its holder waiting for `expected` messages.
void startLaunch(QProcess& process, const QString& name, const QString& message, int expected,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(launchArgument), name, message, QString::number(expected)});
}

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
        SingleInstance first({name}, QStringLiteral("activate"));
        QCOMPARE(first.role(), SingleInstance::Role::holder);
        QStringList received;
        QObject context;
        first.receive(&context, [&received](const QString& message) { received.append(message); });
        // The first process runs its event loop while the second launch waits for it: another thread plays it.
        SingleInstance::Role second = SingleInstance::Role::alone;
        std::thread secondLaunch(
            [&] { second = SingleInstance({name}, QStringLiteral("activate vantrel://oauth/x")).role(); });
        QTRY_COMPARE(received, QStringList{QStringLiteral("activate vantrel://oauth/x")});
        secondLaunch.join();
        QCOMPARE(second, SingleInstance::Role::handedOver);
    }

    // Launches in processes of their own, started at once or a few milliseconds apart (a double-click on the
    // launcher), several rounds each: exactly one holds the claim and receives every other launch's message,
    // whatever runtime folder each one's environment names (none, or one of two) and however long the path of
    // the cache folder they share.
    void launchesAtOnceMakeExactlyOneHolder_data() {
        QTest::addColumn<int>("apartMs");
        QTest::addColumn<QStringList>("runtimes"); // each launch's runtime folder: a name, or empty for none
        QTest::addColumn<int>("cacheLength");      // the cache folder's path at least this long
        const QStringList two{QStringLiteral("a"), QStringLiteral("a")};
        QTest::newRow("two at once") << 0 << two << 0;
        QTest::newRow("two, 5 ms apart") << 5 << two << 0;
        QTest::newRow("two, 20 ms apart") << 20 << two << 0;
        QTest::newRow("two, 50 ms apart") << 50 << two << 0;
        QTest::newRow("three at once") << 0 << QStringList{"a", "a", "a"} << 0;
        QTest::newRow("two at once, one without a runtime folder") << 0 << QStringList{"a", ""} << 0;
        QTest::newRow("two, 20 ms apart, in runtime folders of their own") << 20 << QStringList{"a", "b"} << 0;
        QTest::newRow("two at once, cache path of 120 characters, no runtime folder")
            << 0 << QStringList{"", ""} << 120;
        QTest::newRow("three at once, cache path of 120 characters, mixed runtime folders")
            << 0 << QStringList{"a", "", "b"} << 120;
    }
    void launchesAtOnceMakeExactlyOneHolder() {
        QFETCH(int, apartMs);
        QFETCH(QStringList, runtimes);
        QFETCH(int, cacheLength);
        const int launches = int(runtimes.size());
        constexpr int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            const QTemporaryDir folder;
            QString cache = folder.filePath(QStringLiteral("cache"));
            if (cache.size() < cacheLength)
                cache += u'/' + QString(cacheLength - cache.size() - 1, u'c');
            std::vector<QProcessEnvironment> environments;
            for (const QString& runtime : runtimes) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QString::fromLatin1(launchCache), cache);
                environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
                if (!runtime.isEmpty()) {
                    const QString path = folder.filePath(QStringLiteral("runtime-") + runtime);
                    QVERIFY(QDir().mkpath(path));
                    QVERIFY(setMode(path, 0700));
                    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path);
                }
                environments.push_back(environment);
            }
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int index = 0; index < launches; ++index) {
                if (index > 0)
                    QThread::msleep(apartMs);
                processes.push_back(std::make_unique<QProcess>());
                startLaunch(*processes.back(), defaultChannels, QStringLiteral("activate launch-%1").arg(index),
                            launches - 1, environments[size_t(index)]);
            }
            QStringList holders;
            QStringList received;
            QStringList expected;
            for (int index = 0; index < launches; ++index) {
                QProcess& process = *processes[size_t(index)];
                QVERIFY(process.waitForFinished(10000));
                const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
                const QString message = QStringLiteral("activate launch-%1").arg(index);
                if (lines.first() == u"holder")
                    holders.append(message);
                else
                    expected.append(message);
                for (const QString& line : lines)
                    if (line.startsWith(u"received "))
                        received.append(line.mid(9));
            }
            const QString where = QStringLiteral("round %1").arg(round + 1);
            QVERIFY2(holders.size() == 1, qPrintable(where + QStringLiteral(": holders ") + holders.join(u',')));
            received.sort();
            QCOMPARE(received, expected);
        }
    }

    // A holder that was killed leaves its socket and lock file; the next launch claims and is reached.
    void aKilledHoldersClaimIsTakenOver() {
        const QString name = m_dir.filePath(QStringLiteral("killed"));
        QProcess holder;
        startLaunch(holder, name, QStringLiteral("activate"), 1);
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("holder"));
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(QFileInfo::exists(WriterLock::lockPath(name)));

        SingleInstance next({name}, QStringLiteral("activate"), 1000);
        QCOMPARE(next.role(), SingleInstance::Role::holder);
        QStringList received;
        QObject context;
        next.receive(&context, [&received](const QString& message) { received.append(message); });
        QProcess later;
        startLaunch(later, name, QStringLiteral("activate later"), 0);
        QTRY_COMPARE(received, QStringList{QStringLiteral("activate later")});
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 10000);
        QCOMPARE(later.readAllStandardOutput().trimmed(), QByteArray("handed over"));
    }

    // Whatever spoils the cache folder's lock, launches meet in the channel of the runtime folder: the second
    // still hands its link over to the first instead of opening a window of its own.
    void aSpoiltLockFallsBackToTheRuntimeFolderChannel_data() {
        QTest::addColumn<QString>("spoilt");
        QTest::addColumn<bool>("fallsBack"); // else the lock can be used where it is after all
        QTest::newRow("a pipe") << "pipe" << true;
        QTest::newRow("a link") << "link" << true;
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("a file of mode 000") << "mode 000" << !isRoot(); // the system lets root open it
        QTest::newRow("another user's file") << "another user's" << true;
        QTest::newRow("a cache folder that takes no new file") << "immutable folder" << true;
        QTest::newRow("a cache folder without free inodes") << "no inodes" << true;
    }
    void aSpoiltLockFallsBackToTheRuntimeFolderChannel() {
        QFETCH(QString, spoilt);
        QFETCH(bool, fallsBack);
        QTemporaryDir base;
        const QString runtime = base.filePath(QStringLiteral("runtime"));
        const QString cache = base.filePath(QStringLiteral("cache"));
        const QString own = cache + QStringLiteral("/com.vantrel.Vantrel");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(setMode(runtime, 0700));
        QVERIFY(QDir().mkpath(own));
        QVERIFY(setMode(own, 0700));
        const QString lock = own + QStringLiteral("/com.vantrel.Vantrel.instance.lock");
        const QByteArray lockName = QFile::encodeName(lock);
        std::optional<SpoiltFolder> folder;
        if (spoilt == u"pipe") {
            QCOMPARE(::mkfifo(lockName.constData(), 0600), 0);
        } else if (spoilt == u"link") {
            QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), lock));
        } else if (spoilt == u"folder") {
            QVERIFY(QDir().mkdir(lock));
        } else if (spoilt == u"mode 000" || spoilt == u"another user's") {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(setMode(lock, spoilt == u"mode 000" ? 0 : 0600));
            if (spoilt == u"another user's" && (!isRoot() || !giveToNobody(lock)))
                QSKIP("making a file of another user needs root");
        } else {
            folder.emplace(own, spoilt == u"no inodes" ? SpoiltFolder::Kind::noInodes : SpoiltFolder::Kind::immutable);
            if (!folder->isSpoilt())
                QSKIP("this system does not let the test spoil a folder so (needs root)");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QString::fromLatin1(launchCache), cache);

        QProcess first;
        startLaunch(first, defaultChannels, QStringLiteral("activate"), 1, environment);
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("holder"));
        const QString socket = QStringLiteral("/com.vantrel.Vantrel.instance");
        // The runtime folder's lock is only tried where the own folder's cannot be used.
        QCOMPARE(QFileInfo::exists(runtime + socket + QStringLiteral(".lock")), fallsBack);
        QProcess second;
        startLaunch(second, defaultChannels, QStringLiteral("activate vantrel://oauth/x"), 0, environment);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("handed over"));
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("received activate vantrel://oauth/x"));
        if (spoilt == u"another user's")
            QVERIFY(takeBack(lock));
    }

    // A holder that was stopped takes nothing: a later launch says it was not answered, and the link it
    // carried reaches the next holder once, first of all.
    void aStoppedHolderIsNotSaidToAnswerAndItsLinkIsKept() {
        const QString name = m_dir.filePath(QStringLiteral("stopped"));
        QProcess holder;
        startLaunch(holder, name, QStringLiteral("activate"), 1);
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("holder"));
        QCOMPARE(::kill(pid_t(holder.processId()), SIGSTOP), 0);

        const QString link = QStringLiteral("activate vantrel://oauth/consensus?code=c&state=s");
        const SingleInstance withLink({name}, link, 1000);
        QCOMPARE(withLink.role(), SingleInstance::Role::unanswered);
        QVERIFY(withLink.keptMessage());
        const SingleInstance plain({name}, QStringLiteral("activate"), 1000);
        QCOMPARE(plain.role(), SingleInstance::Role::unanswered);
        QVERIFY(!plain.keptMessage()); // nothing to open later

        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        SingleInstance next({name}, QStringLiteral("activate"), 1000);
        QCOMPARE(next.role(), SingleInstance::Role::holder);
        QStringList received;
        QObject context;
        next.receive(&context, [&received](const QString& message) { received.append(message); });
        QCOMPARE(received, QStringList{link});
        QCOMPARE(KeptLaunchMessages(name).takeAll(), QStringList());
    }

    void aDeadProcesssSocketIsReclaimed() {
        const QString name = m_dir.filePath(QStringLiteral("stale"));
        if (size_t(QFile::encodeName(name).size()) >= sizeof(sockaddr_un::sun_path))
            QSKIP("the temporary folder's path is too long for a socket file");
        {
            QFile leftover(name); // what a crashed process leaves: a socket file nobody listens on
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        const SingleInstance claim({name}, QStringLiteral("activate"));
        QCOMPARE(claim.role(), SingleInstance::Role::holder);
        struct stat status {};
        QVERIFY(::lstat(QFile::encodeName(name).constData(), &status) == 0 && S_ISSOCK(status.st_mode));
    }

    // Where the channel lives: a folder of our own in the cache folder, then the runtime folder when it is the
    // user's own with mode 0700; nowhere when neither is private.
    void theChannelLivesOnlyInAPrivateFolder_data() {
        QTest::addColumn<QString>("runtime");  // private, none, another user's, open, link, relative
        QTest::addColumn<QString>("own");      // the own folder before: none, another user's, open
        QTest::addColumn<QString>("expected"); // both, own, none
        QTest::newRow("private runtime folder") << "private"
                                                << "none"
                                                << "both";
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

        const QStringList names = SingleInstance::defaultNames();
        const QString socket = QStringLiteral("/com.vantrel.Vantrel.instance");
        if (expected == u"none") {
            QCOMPARE(names, QStringList());
            const SingleInstance claim(names, QStringLiteral("activate"));
            QCOMPARE(claim.role(), SingleInstance::Role::alone);
        } else if (expected == u"both") {
            // The runtime folder stands by for an own folder whose lock cannot be used.
            QCOMPARE(names, (QStringList{ownFolder + socket, runtimeFolder + socket}));
        } else {
            QCOMPARE(names, QStringList{ownFolder + socket});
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
        const SingleInstance claim({name}, QStringLiteral("activate"));
        QCOMPARE(claim.role(), claimed ? SingleInstance::Role::holder : SingleInstance::Role::alone);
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

        const QString message = QStringLiteral("activate vantrel://oauth/consensus?code=c&state=s");
        {
            const SingleInstance claim({name}, message);
            QCOMPARE(claim.role(), SingleInstance::Role::alone);
            QCOMPARE(ownerAndMode(name).section(u'/', 0, 0), QString::number(nobody));
        }

        // The socket file made ours while the claim is held: the process at the other end still is not.
        QVERIFY(takeBack(name));
        QFile lock(name + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        ChannelWarnings warnings;
        const SingleInstance claim({name}, message, 1000);
        QCOMPARE(claim.role(), SingleInstance::Role::unanswered);
        QVERIFY(warnings.contains(QStringLiteral("The application's channel is held by a process of another user")));
    }

    // A channel whose path is too long for a socket file listens on an abstract name, which any user may take
    // first: another user's process there is never handed a message, and the holder moves on to the next channel.
    void anAbstractNameTakenByAnotherUserIsNeverUsed() {
        if (!isRoot())
            QSKIP("acting as another user needs root");
        const QString folder = m_dir.filePath(QString(120, u'f'));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(setMode(folder, 0700));
        const QString name = folder + QStringLiteral("/instance");
        const QString fallback = m_dir.filePath(QStringLiteral("fallback"));
        QByteArray abstractName;
        {
            const SingleInstance claim({name}, QStringLiteral("activate"));
            QCOMPARE(claim.role(), SingleInstance::Role::holder);
            abstractName = ownAbstractName();
        }
        QVERIFY(!abstractName.isEmpty());
        QVERIFY(!QFileInfo::exists(name)); // no socket file where none fits
        AnotherUsersProcess squatter = AnotherUsersProcess::listening(abstractName);
        QTRY_VERIFY(isBound(abstractName));

        const QString message = QStringLiteral("activate vantrel://oauth/consensus?code=c&state=s");
        {
            const SingleInstance claim({name, fallback}, message);
            QCOMPARE(claim.role(), SingleInstance::Role::holder);
            QVERIFY(QFileInfo::exists(fallback)); // the next channel's socket file
        }
        // Held by one of the user's own launches (its lock taken), yet another user's process listens there.
        QFile lock(WriterLock::lockPath(name));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        ChannelWarnings warnings;
        const SingleInstance claim({name}, message, 1000);
        QCOMPARE(claim.role(), SingleInstance::Role::unanswered);
        QVERIFY(warnings.contains(QStringLiteral("The application's channel is held by a process of another user")));
    }

    void aLaunchMessageFromAnotherUserIsRefused() {
        if (!isRoot())
            QSKIP("acting as another user needs root");
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("instance"));
        SingleInstance claim({name}, QStringLiteral("activate"));
        QCOMPARE(claim.role(), SingleInstance::Role::holder);
        QObject context;
        QStringList received;
        claim.receive(&context, [&received](const QString& message) { received.append(message); });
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
        std::jthread own([&] { (void)SingleInstance({name}, QStringLiteral("activate")); });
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
        SingleInstance claim({name}, QStringLiteral("activate"));
        QCOMPARE(claim.role(), SingleInstance::Role::holder);
        QObject context;
        QStringList received;
        claim.receive(&context, [&received](const QString& message) { received.append(message); });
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

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], launchArgument) == 0)
        return runLaunch(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestSingleInstance.moc"
