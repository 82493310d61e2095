// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vantrel {

namespace {

constexpr qsizetype longestMessage = 64 * 1024;
const QString activate = QStringLiteral("activate");

} // namespace

QString SingleInstance::defaultName() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("com.vantrel.Vantrel.instance"));
}

bool SingleInstance::handTo(const QString& name, const QString& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running process closes the connection once it has read the line.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::SingleInstance(const QString& name, QObject* context,
                               std::function<void(const QString& message)> received) {
    auto* server = new QLocalServer(context);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Nobody answered on it (the caller asked first), so the socket is a dead process's leftover.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            delete server;
            return;
        }
    }
    m_server = server;
    QObject::connect(server, &QLocalServer::newConnection, context, [server, context, received] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, context, [client, received] {
                if (!client->canReadLine()) {
                    if (client->bytesAvailable() > longestMessage)
                        client->disconnectFromServer();
                    return;
                }
                const QString message = QString::fromUtf8(client->readLine(longestMessage)).trimmed();
                client->disconnectFromServer();
                received(message);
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
