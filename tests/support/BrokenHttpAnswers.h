// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

namespace vantrel::test {

/// Rows of answers no HTTP library would send, for a `RawHttpPeer`: columns "head" and "fill" (QByteArray), and
/// `expected` (QString) holding the caller's words for a connection closed at once or for an unreadable reply.
inline void addBrokenHttpAnswerRows(const char* expected, const QString& closedAtOnce, const QString& unreadable) {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("fill");
    QTest::addColumn<QString>(expected);
    QTest::newRow("connection closed at once") << QByteArray() << QByteArray() << closedAtOnce;
    QTest::newRow("malformed chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        << QByteArray("zz\r\n") << unreadable;
    QTest::newRow("header line without end")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Padding: ") << QByteArray("p") << unreadable;
}

} // namespace vantrel::test
