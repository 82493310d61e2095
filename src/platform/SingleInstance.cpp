// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "core/LaunchMessageReader.h"
#include "core/Log.h"
#include "platform/KeptLaunchMessages.h"
#include "platform/UserOwnership.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <optional>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

VANTREL_LOG_CATEGORY(lcSingleInstance, "SingleInstance")

namespace vantrel {

namespace {

const QString activate = QStringLiteral("activate");
const QString socketName = QStringLiteral("com.vantrel.Vantrel.instance");
constexpr unsigned long retryPauseMs = 20;

/// Where the socket of the channel `name` is reached. A socket file beside the lock when its path fits the system's
/// limit for socket paths (so that the folder's mode guards it too); else a name in the abstract namespace derived
/// from that path, which every launch that sees the same folder derives alike, however long its path. Nothing but
/// the peer's user guards an abstract name: both ends check it, and another user's process that takes the name
/// first only makes the holder move on to the next channel.
struct SocketAddress {
    QString name;
    bool abstract = false;
};

SocketAddress socketAddress(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    if (size_t(path.size()) < sizeof(sockaddr_un::sun_path))
        return {name, false};
    const QByteArray digest = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
    return {QStringLiteral("com.vantrel.Vantrel.%1.%2").arg(::geteuid()).arg(QString::fromLatin1(digest)), true};
}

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
    notListening, ///< nobody listens (yet)
    notAnswered,  ///< the holder was reached but did not take the message in time: hung, or stopped
    refused,      ///< a process of another user listens there
};

/// Sends `message` to the process that listens on `name`. Waits at most `timeoutMs` for each step (a process
/// that hangs does not hold the next launch hostage).
HandOver handTo(const QString& name, const QString& message, int timeoutMs) {
    const SocketAddress address = socketAddress(name);
    QLocalSocket socket;
    if (address.abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(address.name);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::notListening;
    if (!UserOwnership::peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcSingleInstance, "The application's channel is held by a process of another user; not using it");
        return HandOver::refused;
    }
    // The system accepts the connection, and buffers the line, for a holder that is stopped too: only its
    // closing the connection once it has read the line says it took it.
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForDisconnected(timeoutMs))
        return HandOver::notAnswered;
    return HandOver::taken;
}

void runAlone(const QString& reason) {
    qCWarning(lcSingleInstance,
              "Running without single-instance, so a later launch opens its own window: "
              "no channel of the application can be used (%s)",
              qUtf8Printable(reason));
}

} // namespace

QStringList SingleInstance::defaultNames() {
    QStringList names;
    // First a folder of our own in the user's cache: every launch sees it alike, whether its environment names a
    // runtime folder or another one, so launches from a terminal, the desktop and a link all meet there.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = QDir(cache).filePath(QStringLiteral("com.vantrel.Vantrel"));
    if (QDir::isAbsolutePath(cache) && UserOwnership::makePrivateFolder(own))
        names.append(QDir(own).filePath(socketName));
    // Where that folder's lock cannot be used: the runtime folder, when it is a private one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && UserOwnership::isPrivateFolder(runtime))
        names.append(QDir(runtime).filePath(socketName));
    return names;
}

SingleInstance::SingleInstance(const QStringList& names, const QString& message, int patienceMs) {
    const QDeadlineTimer deadline(patienceMs);
    QStringList reasons;
    for (const QString& name : names) {
        QString reason = unusable(name);
        if (reason.isEmpty() && claim(name, message, deadline, patienceMs, reason))
            return;
        qCInfo(lcSingleInstance, "The application's channel in %s cannot be used (%s)",
               qUtf8Printable(QFileInfo(name).absolutePath()), qUtf8Printable(reason));
        reasons.append(reason);
    }
    runAlone(reasons.isEmpty() ? QStringLiteral("the user has no private folder for it") : reasons.join(u"; "));
}

bool SingleInstance::claim(const QString& name, const QString& message, const QDeadlineTimer& deadline, int patienceMs,
                           QString& unusable) {
    m_name = name;
    for (;;) {
        const std::optional<WriterLock::Refusal> refused = m_lock.tryTake(name);
        if (refused && !refused->heldElsewhere) {
            unusable = QStringLiteral("its lock file cannot be used: %1").arg(refused->reason);
            return false;
        }
        if (!refused) {
            if (!listen(name)) {
                // A holder nobody can reach would leave every later launch unanswered: the next channel instead.
                m_lock.release();
                unusable = QStringLiteral("its socket cannot be made");
                return false;
            }
            m_role = Role::holder;
            return true;
        }
        // Held by another launch, which may not listen yet: it claims first and listens next.
        const HandOver handed = handTo(name, message, int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (handed == HandOver::taken) {
            m_role = Role::handedOver;
            return true;
        }
        if (handed != HandOver::notListening || deadline.hasExpired()) {
            m_role = Role::unanswered;
            if (handed != HandOver::refused && !launchArguments(message).isEmpty())
                m_keptMessage = KeptLaunchMessages(name).keep(message);
            qCWarning(lcSingleInstance,
                      "Vantrel is already running but did not take this launch within %d ms, so its window was not "
                      "brought forward%s",
                      patienceMs, m_keptMessage ? "; the link this launch carried is kept for its next start" : "");
            return true;
        }
        QThread::msleep(retryPauseMs);
    }
}

bool SingleInstance::listen(const QString& name) {
    const SocketAddress address = socketAddress(name);
    m_server = std::make_unique<QLocalServer>();
    if (address.abstract) {
        // The name goes with its holder: nothing is left to remove.
        m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // Only the lock's holder listens, so a socket already there is a dead holder's leftover.
        QLocalServer::removeServer(address.name);
    }
    if (m_server->listen(address.name))
        return true;
    qCInfo(lcSingleInstance, "No socket can be made beside the lock: %s", qUtf8Printable(m_server->errorString()));
    m_server.reset();
    return false;
}

void SingleInstance::receive(QObject* context, std::function<void(const QString& message)> received) {
    if (!m_server)
        return;
    // First what launches kept while an earlier holder did not answer.
    for (const QString& message : KeptLaunchMessages(m_name).takeAll())
        received(message);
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
    m_server.reset(); // removes the socket before the lock goes
}

} // namespace vantrel
