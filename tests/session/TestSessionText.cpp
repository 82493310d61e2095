// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "support/PrintedLines.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace vantrel;

// Checks the text rules of the session: inserting at the cursor, showing a partial segment,
// joining command fragments, and the limits on waveform samples and debug events. The tests share
// one Settings but build a session each, so text and cursor start anew every time. Printed lines
// are captured separately for each test function and data row, which lets the debug tests compare
// what the app keeps with what it prints.
class TestSessionText : public QObject {
    Q_OBJECT

private:
    // Must stay declared before m_settings, whose initializer asks it for a path; members are
    // constructed in declaration order.
    QTemporaryDir m_folder;
    Settings m_settings{m_folder.filePath(QStringLiteral("settings.ini"))};
    // Optional so that the capture can be started and ended around each test instead of lasting as
    // long as the test object.
    std::optional<test::PrintedLines> m_printed;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a test sees only the
    // lines printed since its own start.
    void init() { m_printed.emplace(); }

    void cleanup() { m_printed.reset(); }

    // Cursors count UTF-16 code units. The insertion is trimmed, and a space is added on a side
    // only where text without white space would touch it. The cursor ends up after the insertion
    // and any space added behind it.
    void insertAtCursor_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("insertion");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursorAfter");
        // Five letters plus the added space put the cursor at 6, directly before "world".
        QTest::newRow("at the start, trimmed") << "world" << 0 << "  hello  "
                                               << "hello world" << 6;
        QTest::newRow("at the end") << "Hello" << 5 << "there"
                                    << "Hello there" << 11;
        // The line break already separates the words behind the insertion, so only the space in
        // front is added: 4 + 1 + 4 = 9.
        QTest::newRow("before a line break") << "end.\nNext" << 4 << "more"
                                             << "end. more\nNext" << 9;
        // The space before the cursor is used as it is and one is added after the insertion: 2 + 1
        // + 1 = 4.
        QTest::newRow("after a space") << "a b" << 2 << "x"
                                       << "a x b" << 4;
        QTest::newRow("empty transcript, any cursor") << "" << 7 << "x"
                                                      << "x" << 1;
        // The cursor 100 is brought back to the length 10, then a space and one letter follow,
        // giving 12.
        QTest::newRow("cursor past the end") << "0123456789" << 100 << "x"
                                             << "0123456789 x" << 12;
        // A negative cursor acts as 0, so the text goes to the front and the cursor to 2.
        QTest::newRow("negative cursor") << "0123456789" << -3 << "x"
                                         << "x 0123456789" << 2;
        // Nothing is left after trimming, so neither text nor cursor changes and no stray space is
        // added.
        QTest::newRow("blank insertion") << "abc" << 1 << " \n\t "
                                         << "abc" << 1;
        QTest::newRow("two code units before the cursor")
            << QStringLiteral("I feel 😀") << 9 << "better" << QStringLiteral("I feel 😀 better") << 16;
        // The inserted character is one symbol but two code units: 1 + 1 + 2 = 4.
        QTest::newRow("insertion outside the BMP") << "a" << 1 << QStringLiteral("𝄞") << QStringLiteral("a 𝄞") << 4;
    }

    void insertAtCursor() {
        QFETCH(QString, transcript);
        QFETCH(int, cursor);
        QFETCH(QString, insertion);
        QFETCH(QString, result);
        QFETCH(int, cursorAfter);
        SessionStore session(m_settings);
        session.setTranscriptText(transcript);
        // Set after the text, because the row's cursor is a place in that text.
        session.setTranscriptCursor(cursor);
        session.insertAtCursor(insertion);
        QCOMPARE(session.transcriptText(), result);
        QCOMPARE(session.transcriptCursor(), cursorAfter);
    }

    void displayTranscript_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no partial") << "a"
                                    << ""
                                    << "a";
        // The separating space is added even when there is no transcript yet; only an empty
        // partial leaves it out.
        QTest::newRow("empty transcript keeps the leading space") << ""
                                                                  << "abc"
                                                                  << " abc";
        // One trailing space, the separator and one leading space remain as three spaces: unlike
        // insertion, display does not tidy up.
        QTest::newRow("nothing trimmed") << "a "
                                         << " b"
                                         << "a   b";
    }

    void displayTranscript() {
        QFETCH(QString, transcript);
        QFETCH(QString, partial);
        QFETCH(QString, shown);
        SessionStore session(m_settings);
        session.setTranscriptText(transcript);
        session.setPartialSegment(partial);
        QCOMPARE(session.displayTranscript(), shown);
    }

    void appendCommandText_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("command");
        // The second fragment loses its outer spaces and is joined by a single one; the first
        // starts an empty command without a leading space.
        QTest::newRow("spaced") << "" << QStringList{"add aspirin", " daily "} << "add aspirin daily";
        QTest::newRow("after a trailing space") << "add aspirin " << QStringList{"daily"} << "add aspirin daily";
        // Blank fragments are ignored, and the trailing space already in the command is kept.
        QTest::newRow("blank fragments") << "add aspirin " << QStringList{"", "  \n"} << "add aspirin ";
    }

    void appendCommandText() {
        QFETCH(QString, start);
        QFETCH(QStringList, fragments);
        QFETCH(QString, command);
        SessionStore session(m_settings);
        session.setCommandText(start);
        for (const QString& fragment : fragments)
            session.appendCommandText(fragment);
        QCOMPARE(session.commandText(), command);
    }

    void waveformIsClampedAndBounded() {
        SessionStore session(m_settings);
        QSignalSpy spy(&session, &SessionStore::fieldChanged);
        session.pushWaveformSample(2.5);
        session.pushWaveformSample(0);
        session.pushWaveformSample(-1);
        session.pushWaveformSample(std::numeric_limits<double>::quiet_NaN());
        session.pushWaveformSample(0.5);
        QCOMPARE(session.waveformSamples().size(), 48);
        // Places 43 to 47 are the five samples just pushed. 2.5 is lowered to 1.0, while 0, -1 and
        // NaN all become 0.04. NaN needs care because each ordered comparison with it is false, so
        // a plain clamp could let it through.
        QCOMPARE(session.waveformSamples().mid(43), (QList<double>{1.0, 0.04, 0.04, 0.04, 0.5}));
        QCOMPARE(spy.size(), 5);

        // 60 pushes replace all 48 older samples and the first 12 of their own, so the list runs
        // from i = 12, about 0.22, to i = 59, about 0.69. All values lie within the limits and are
        // kept as pushed.
        for (int i = 0; i < 60; ++i)
            session.pushWaveformSample(0.1 + i / 100.0);
        QCOMPARE(session.waveformSamples().size(), 48);
        QCOMPARE(session.waveformSamples().first(), 0.1 + 12 / 100.0);
        QCOMPARE(session.waveformSamples().last(), 0.1 + 59 / 100.0);
    }

    void debugLogKeepsTheNewestFortyAndPrintsEach() {
        SessionStore session(m_settings);
        // One more than the log holds, so "step 1" is dropped and "step 2" becomes the oldest.
        for (int i = 1; i <= 41; ++i)
            session.logDebugEvent(QStringLiteral("step %1").arg(i));
        QCOMPARE(session.debugEvents().size(), 40);
        QCOMPARE(session.debugEvents().first().message, QStringLiteral("step 2"));
        QCOMPARE(session.debugEvents().last().message, QStringLiteral("step 41"));
        // Printing has no such limit: the dropped event was printed when it was logged, so 41
        // lines stand against 40 kept events.
        QCOMPARE(m_printed->lines().size(), 41);
        QCOMPARE(m_printed->lines().last(), QStringLiteral("[Vantrel Debug] step 41"));
        QVERIFY(session.debugEvents().at(0).id != session.debugEvents().at(1).id);
    }

    void clinicalLinesStayInTheApp() {
        SessionStore session(m_settings);
        // Messages may contain details about a person, and this visibility keeps them out of the
        // printed output while the event is still kept in the app.
        session.logDebugEvent(QStringLiteral("Restored history item: Anna Quellan knee"),
                              SessionStore::LogVisibility::inAppOnly);
        QCOMPARE(session.debugEvents().size(), 1);
        QVERIFY(m_printed->lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionText)
#include "TestSessionText.moc"
