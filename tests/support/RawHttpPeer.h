// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace vantrel::test {

/**
 * A peer on 127.0.0.1 that answers every connection with `head` and then `fill` again and again, as fast as the
 * socket takes it, without end (an empty `fill`: closes the connection after `head`): for answers no HTTP server
 * library would send (malformed chunk framing, a connection closed without an answer). Runs on
 * the thread that made it, by that thread's event loop.
 */
class RawHttpPeer : public QObject {
    Q_OBJECT

public:
    RawHttpPeer(QByteArray head, QByteArray fill);

    /// http://127.0.0.1:<port>/ followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;
    /// Whether a client connected and has closed its connection again.
    bool clientClosed() const { return m_closed; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_head;
    QByteArray m_fill;
    bool m_closed = false;
};

} // namespace vantrel::test
