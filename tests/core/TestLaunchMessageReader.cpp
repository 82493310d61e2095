// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LaunchMessageReader.h"

#include <QTest>

using namespace vantrel;
using State = LaunchMessageReader::State;

// Feeds byte sequences to a LaunchMessageReader and checks the state and message it ends in.
// Registering the State enum as a metatype lets a data row carry the expected state through
// QTest::addColumn and QFETCH. One reader gets a row's bytes in a single feed, a second gets them
// one by one, and both must agree with the row.
Q_DECLARE_METATYPE(LaunchMessageReader::State)

class TestLaunchMessageReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each line is read whole and a byte at a time: how a sender cuts it into writes changes nothing.
    void aLineIsTakenOrRefusedWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("one line") << QByteArray(" activate vantrel://callback?code=1 \nmore") << State::complete
                                  << "activate vantrel://callback?code=1";
        // The length is passed because QByteArray would otherwise stop at the NUL: 34 bytes of
        // text, the NUL, four letters and the line feed make 40. The line itself is 39 bytes, so
        // it is refused for the NUL and not for its length.
        QTest::newRow("a NUL inside the line")
            << QByteArray("activate vantrel://callback?code=1\0evil\n", 40) << State::malformed << "";
        QTest::newRow("a NUL after the line feed") << QByteArray("activate\n\0", 10) << State::complete << "activate";
        QTest::newRow("no line feed yet") << QByteArray("activate") << State::reading << "";
        QTest::newRow("longer than the limit") << QByteArray(41, 'a') + '\n' << State::tooLong << "";
        // The 41st byte already breaks the limit of 40, so the NUL after it must not turn the
        // state into malformed.
        QTest::newRow("a NUL past the limit") << QByteArray(41, 'a') + QByteArray("\0\n", 2) << State::tooLong << "";
    }
    void aLineIsTakenOrRefusedWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(State, state);
        QFETCH(QString, message);
        constexpr qsizetype limit = 40;
        LaunchMessageReader whole(limit);
        QCOMPARE(whole.feed(bytes), state);
        QCOMPARE(whole.message(), message);
        LaunchMessageReader pieces(limit);
        for (const char byte : bytes)
            pieces.feed(QByteArray(1, byte));
        QCOMPARE(pieces.state(), state);
        QCOMPARE(pieces.message(), message);
    }
};

QTEST_GUILESS_MAIN(TestLaunchMessageReader)
#include "TestLaunchMessageReader.moc"
