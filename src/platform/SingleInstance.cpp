// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "core/LaunchMessageReader.h"
#include "core/Log.h"
#include "platform/UserOwnership.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

VANTREL_LOG_CATEGORY(lcSingleInstance, "SingleInstance")

namespace vantrel {

namespace {

const QString activate = QStringLiteral("activate");
const QString socketName = QStringLiteral("com.vantrel.Vantrel.instance");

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

bool SingleInstance::handTo(const QString& name, const QString& message, int timeoutMs) {
    if (!unusable(name).isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!UserOwnership::peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcSingleInstance, "The application's channel is held by a process of another user; not using it");
        return false;
    }
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running process closes the connection once it has read the line.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::SingleInstance(const QString& name, QObject* context,
                               std::function<void(const QString& message)> received) {
    if (const QString reason = unusable(name); !reason.isEmpty()) {
        qCWarning(lcSingleInstance,
                  "Running without single-instance, so a later launch opens its own window: "
                  "the application's channel cannot be used (%s)",
                  qUtf8Printable(reason));
        return;
    }
    auto* server = new QLocalServer(context);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Nobody answered on it (the caller asked first), so the socket is a dead process's leftover.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            qCWarning(lcSingleInstance, "Running without single-instance, so a later launch opens its own window: %s",
                      qUtf8Printable(server->errorString()));
            delete server;
            return;
        }
    }
    m_server = server;
    QObject::connect(server, &QLocalServer::newConnection, context, [server, context, received] {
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
                case LaunchMessageReader::State::complete:
                    client->disconnectFromServer();
                    received(reader->message());
                    return;
                }
            });
        }
    });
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

SingleInstance::~SingleInstance() { delete m_server.data(); }

bool SingleInstance::isClaimed() const { return m_server && m_server->isListening(); }

} // namespace vantrel
