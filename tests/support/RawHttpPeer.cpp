// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawHttpPeer.h"

#include <QTcpSocket>

namespace vantrel::test {

namespace {

/// How much waits in a socket's send buffer at most: the peer writes as the client reads, not ahead of it.
constexpr qint64 queuedBytes = 256 * 1024;

} // namespace

RawHttpPeer::RawHttpPeer(QByteArray head, QByteArray fill) : m_head(std::move(head)), m_fill(std::move(fill)) {
    while (!m_fill.isEmpty() && m_fill.size() < 64 * 1024)
        m_fill += m_fill;
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            answer(socket);
    });
}

QUrl RawHttpPeer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void RawHttpPeer::answer(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_closed = true;
        socket->deleteLater();
    });
    const auto refill = [socket, fill = m_fill] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < queuedBytes)
            socket->write(fill);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    // The request is not read: whatever it asks, the answer is the same.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->write(m_head);
    if (m_fill.isEmpty())
        return socket->disconnectFromHost();
    refill();
}

} // namespace vantrel::test
