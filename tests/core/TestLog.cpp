// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks how messages logged through Qt are cut before a quoted value, a link or a path, with an
// ellipsis in its place. The table calls log::printableQtMessage directly with a category and a
// message, and the last test sends a real warning through the installed filter. recordMessage
// takes the place of the handler that would print. The list it fills is global, so the test that
// reads it clears it first.
QStringList handled; // what the handler beneath the filter received

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { handled.append(message); }

} // namespace

/// Qt's own warnings never print what the application handed to Qt; the application's categories pass as written.
class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtMessagesStopBeforeTheirValues_data() {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("printed");
        QTest::newRow("mailto link")
            << QByteArray("default")
            << QStringLiteral("Unable to detect a launcher for 'mailto:?subject=Chest%20pain&body=Mr%20Smith'")
            << QStringLiteral("Unable to detect a launcher for \u2026");
        // With no quote to cut at, the link itself marks the place, and the word after it is
        // dropped too.
        QTest::newRow("unquoted link") << QByteArray("qt.qpa.services")
                                       << QStringLiteral("Launching mailto:?body=Seen%20today failed")
                                       << QStringLiteral("Launching \u2026");
        QTest::newRow("debug-streamed string")
            << QByteArray("qt.text") << QStringLiteral("QTextCursor: bad text \"Patient seen\"")
            << QStringLiteral("QTextCursor: bad text \u2026");
        // The space before the path goes as well, unlike in the rows above. This file name holds
        // spaces, so the end of a path can't be told from the words after it.
        QTest::newRow("file path") << QByteArray("qt.multimedia")
                                   << QStringLiteral("Could not open /home/gp/Jane Citizen consult.wav")
                                   << QStringLiteral("Could not open\u2026");
        QTest::newRow("typographic quotes") << QByteArray("default") << QStringLiteral("Bad value \u201cJane\u201d")
                                            << QStringLiteral("Bad value \u2026");
        QTest::newRow("no value") << QByteArray("qt.qpa.xcb")
                                  << QStringLiteral("QXcbConnection: XCB error: 3 (BadWindow), sequence: 42")
                                  << QStringLiteral("QXcbConnection: XCB error: 3 (BadWindow), sequence: 42");
        QTest::newRow("own category") << QByteArray("com.vantrel.macos.SharedModelStore")
                                      << QStringLiteral("cannot create '/var/lib/vantrel/models'")
                                      << QStringLiteral("cannot create '/var/lib/vantrel/models'");
        // Sharing the leading letters of an own category is not enough: this one is cut like Qt's.
        QTest::newRow("lookalike category")
            << QByteArray("com.vantrel.macosx") << QStringLiteral("a 'b'") << QStringLiteral("a \u2026");
    }
    void qtMessagesStopBeforeTheirValues() {
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        QFETCH(QString, printed);
        QCOMPARE(log::printableQtMessage(category.constData(), message), printed);
    }

    void theInstalledFilterPassesMessagesOnCut() {
        handled.clear();
        // The recorder has to be in place before the filter is installed, because the filter
        // passes messages on to the handler it replaces.
        const QtMessageHandler before = qInstallMessageHandler(recordMessage);
        log::installQtMessageFilter();
        qWarning("Unable to detect a launcher for '%s'", "mailto:?body=Chest%20pain");
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the recorder installed.
        qInstallMessageHandler(before);
        QCOMPARE(handled, QStringList{QStringLiteral("Unable to detect a launcher for \u2026")});
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "TestLog.moc"
