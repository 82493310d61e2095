// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "core/LaunchMessageReader.h"
#include "core/Log.h"
#include "platform/UserOwnership.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

VANTREL_LOG_CATEGORY(lcSingleInstance, "SingleInstance")

namespace vantrel {

namespace {

const QString activate = QStringLiteral("activate");
const QString socketName = QStringLiteral("com.vantrel.Vantrel.instance");
constexpr unsigned long retryPauseMs = 20;

/// Why the channel `name` must not be used; empty when it may. Another user's socket or folder is never
/// trusted: whoever holds the channel receives the sign-in's return links.
QString unusable(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("the user has no private folder for it");
    if (!QDir::isAbsolutePath(name))
        return QStringLiteral("its name is not an absolute path");
    if (!UserOwnership::isPrivateFolder(QFileInfo(name).absolutePath()))
        return QStringLiteral("its folder is not one of the user's own with mode 0700");
    if (UserOwnership::belongsToAnotherUser(name))
        return QStringLiteral("its socket belongs to another user");
    return {};
}

enum class HandOver {
    taken,        ///< the holder took the message
    notListening, ///< nobody listens (yet), or the holder did not take it in time
    refused,      ///< a process of another user listens there
};

/// Sends `message` to the process that listens on `name`. Waits at most `timeoutMs` for each step (a process
/// that hangs does not hold the next launch hostage).
HandOver handTo(const QString& name, const QString& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::notListening;
    if (!UserOwnership::peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcSingleInstance, "The application's channel is held by a process of another user; not using it");
        return HandOver::refused;
    }
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::notListening;
    // The running process closes the connection once it has read the line.
    socket.waitForDisconnected(timeoutMs);
    return HandOver::taken;
}

struct Lock {
    int fd = -1;     ///< the open, locked file; -1 when another process holds the lock or it failed
    QString failure; ///< why no lock can be had here; empty when it can
};

/// Takes the exclusive lock beside the socket `name` without waiting.
Lock takeLock(const QString& name) {
    const QByteArray path = QFile::encodeName(name + QStringLiteral(".lock"));
    // Close-on-exec: a program this one starts (the browser) must not hold the claim after it ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return {-1, QStringLiteral("its lock file cannot be opened: %1").arg(QString::fromLocal8Bit(strerror(errno)))};
    struct stat status {};
    Lock lock;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        lock.failure = QStringLiteral("its lock file is not a file of the user's own");
    else if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {fd, {}};
    else if (errno != EWOULDBLOCK)
        lock.failure =
            QStringLiteral("its lock file cannot be locked: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    ::close(fd);
    return lock;
}

void runAlone(const QString& reason) {
    qCWarning(lcSingleInstance,
              "Running without single-instance, so a later launch opens its own window: "
              "the application's channel cannot be used (%s)",
              qUtf8Printable(reason));
}

} // namespace

QString SingleInstance::defaultName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && UserOwnership::isPrivateFolder(runtime))
        return QDir(runtime).filePath(socketName);
    // No usable runtime folder (unset, or made by someone else first): a folder of our own in the user's cache.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = QDir(cache).filePath(QStringLiteral("com.vantrel.Vantrel"));
    if (!QDir::isAbsolutePath(cache) || !UserOwnership::makePrivateFolder(own))
        return {};
    return QDir(own).filePath(socketName);
}

SingleInstance::SingleInstance(const QString& name, const QString& message, int patienceMs) {
    if (const QString reason = unusable(name); !reason.isEmpty()) {
        runAlone(reason);
        return;
    }
    const QDeadlineTimer deadline(patienceMs);
    for (;;) {
        const Lock lock = takeLock(name);
        if (!lock.failure.isEmpty()) {
            runAlone(lock.failure);
            return;
        }
        if (lock.fd >= 0) {
            m_lock = lock.fd;
            m_role = Role::holder;
            listen(name);
            return;
        }
        // Held by another launch, which may not listen yet: it claims first and listens next.
        const HandOver handed = handTo(name, message, int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (handed == HandOver::taken) {
            m_role = Role::handedOver;
            return;
        }
        if (handed == HandOver::refused || deadline.hasExpired()) {
            qCWarning(lcSingleInstance, "Vantrel is already running but did not take this launch within %d ms",
                      patienceMs);
            m_role = Role::unanswered;
            return;
        }
        QThread::msleep(retryPauseMs);
    }
}

void SingleInstance::listen(const QString& name) {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder listens, so a socket already there is a dead holder's leftover.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        qCWarning(lcSingleInstance, "A later launch cannot reach this one and ends without a window: %s",
                  qUtf8Printable(m_server->errorString()));
}

void SingleInstance::receive(QObject* context, std::function<void(const QString& message)> received) {
    if (!m_server)
        return;
    QLocalServer* server = m_server.get();
    const auto take = [server, context, received = std::move(received)] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!UserOwnership::peerIsThisUser(client->socketDescriptor())) {
                qCWarning(lcSingleInstance, "Refused a launch message from a process of another user");
                client->abort();
                client->deleteLater();
                continue;
            }
            auto reader = std::make_shared<LaunchMessageReader>();
            QObject::connect(client, &QLocalSocket::readyRead, context, [client, reader, received] {
                if (reader->state() != LaunchMessageReader::State::reading)
                    return;
                switch (reader->feed(client->readAll())) {
                case LaunchMessageReader::State::reading:
                    return;
                case LaunchMessageReader::State::tooLong:
                    qCWarning(lcSingleInstance, "Dropped a launch message longer than %lld bytes",
                              static_cast<long long>(LaunchMessageReader::longestMessage));
                    client->disconnectFromServer();
                    return;
                case LaunchMessageReader::State::malformed:
                    qCWarning(lcSingleInstance, "Dropped a launch message holding a NUL byte");
                    client->disconnectFromServer();
                    return;
                case LaunchMessageReader::State::complete:
                    client->disconnectFromServer();
                    received(reader->message());
                    return;
                }
            });
        }
    };
    QObject::connect(server, &QLocalServer::newConnection, context, take);
    take(); // launches that connected since the claim
}

QString SingleInstance::launchMessage(const QStringList& arguments) {
    return (QStringList{activate} + arguments).join(QLatin1Char(' '));
}

QStringList SingleInstance::launchArguments(const QString& message) {
    QStringList words = message.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first() != activate)
        return {};
    words.removeFirst();
    return words;
}

SingleInstance::~SingleInstance() {
    m_server.reset(); // removes the socket
    if (m_lock >= 0)
        ::close(m_lock);
}

} // namespace vantrel
