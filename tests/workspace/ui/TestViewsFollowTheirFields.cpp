// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui/NoteCommandTerminal.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "editor/ui/MarkdownRenderedView.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionFieldRefresh.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"
#include "workspace/ControllerHarness.h"
#include "workspace/ui/HighlightedTranscriptView.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WaveformStrip.h"
#include "workspace/ui/WorkspaceView.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

using namespace vantrel;

namespace {

/// What happens elsewhere in the session while the clinician reads the note.
enum class Change { logLine, medicationResult, recordingLevel };

/// One event of a dictation, each a turn of the event loop that changes the session.
enum class Event { keystroke, audioBuffer, logLine };

/// How often `view`'s own refresh ran (not that of a view inside it).
struct Refreshes {
    // Counting begins with the construction, so refreshes that ran while the view was being set up
    // are not included.
    QSignalSpy spy;
    // The view must own its refresh as a direct child. Searching deeper could find the one of a
    // nested view, such as the note panel inside the workspace, and count that instead.
    explicit Refreshes(QObject* view)
        : spy(view->findChild<SessionFieldRefresh*>(QString(), Qt::FindDirectChildrenOnly),
              &SessionFieldRefresh::refreshed) {}
    int count() const { return int(spy.count()); }
};

// Puts the line number, from 1, in place of %1 and joins the lines without a break after the last.
QString longNote(const QString& line, int lines) {
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text.append(line.arg(i + 1));
    return text.join(u'\n');
}

// The session is built on the settings and the settings on the folder, so the members have to stay
// in this order.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
};

} // namespace

// Checks that a change in the session reaches the views that show it and leaves the others alone.
// The first test looks at the effect: a reader's selection and scroll position survive events
// elsewhere. The second counts the refreshes themselves, by listening to the SessionFieldRefresh
// that each view owns. Both let the event loop run until it is quiet before they compare, since
// refreshes run on a later turn and a check made too early would miss one that should not have
// happened.
class TestViewsFollowTheirFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Runs once before the tests and drops the printed log lines, which would otherwise mix
        // with the test output.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void aReaderKeepsSelectionAndScrollWhileOtherFieldsChange_data() {
        QTest::addColumn<bool>("rendered"); // the rendered note, else the transcript with its identifiers marked
        QTest::addColumn<Change>("change");
        // Two views and three changes give six rows, each named after both.
        for (const bool rendered : {true, false}) {
            const char* view = rendered ? "rendered note" : "highlighted transcript";
            QTest::addRow("%s, a log line", view) << rendered << Change::logLine;
            QTest::addRow("%s, a medication result", view) << rendered << Change::medicationResult;
            QTest::addRow("%s, a recording level", view) << rendered << Change::recordingLevel;
        }
    }
    void aReaderKeepsSelectionAndScrollWhileOtherFieldsChange() {
        QFETCH(bool, rendered);
        QFETCH(Change, change);
        Fixture f;
        WorkspaceView view(f.session, f.settings, {});
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        NotePanel* note = view.notePanel();
        const QUuid versionId = QUuid::createUuid();
        if (rendered) {
            // Two hundred lines make the note taller than the window, so there is something to
            // scroll.
            f.session.setVersions({{versionId, QStringLiteral("Enhanced"),
                                    QStringLiteral("## Assessment\n\n") +
                                        longNote(QStringLiteral("- Finding %1: chest pain on exertion."), 200),
                                    std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt}});
            f.session.setSelectedVersionId(versionId);
            // Starts the check as still running, so that the result delivered later is a real
            // change of this field.
            f.session.setMedicationCheck(versionId, MedicationCheckState{{}, {}, true}); // the tag pass runs
        } else {
            f.session.setTranscriptText(
                longNote(QStringLiteral("Line %1: John Smith reports chest pain on exertion."), 200));
            // Marking the name is what makes the panel show the highlighted transcript, where the
            // reader's selection is then made.
            f.session.setDetectedPIISpans({{SpanCategory::personName, QStringLiteral("John Smith"), std::nullopt}});
        }
        QTextEdit* reader = rendered ? static_cast<QTextEdit*>(note->renderedView()) : note->highlightedTranscript();
        // The panel changes its editor on a later turn, so this waits for the switch before the
        // selection is set.
        QTRY_COMPARE(note->currentEditor(), reader);
        QTextCursor selection(reader->document());
        // The selection runs from 120 to 160. A view that set its text anew would lose it, even if
        // the new text were identical.
        selection.setPosition(120);
        selection.setPosition(160, QTextCursor::KeepAnchor);
        reader->setTextCursor(selection);
        QScrollBar* scroll = reader->verticalScrollBar();
        // Scrolling must be possible before the bar is moved: with a maximum of 0, half of it is 0
        // too, and a view that jumped to the top would go unnoticed.
        QTRY_VERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum() / 2);
        const int scrolledTo = scroll->value();
        const QString selected = reader->textCursor().selectedText();
        // Two empty selections would compare equal at the end, so this makes sure that there is
        // one to lose.
        QVERIFY(!selected.isEmpty());

        switch (change) {
        case Change::logLine:
            f.session.logDebugEvent(QStringLiteral("Medication pass finished"));
            break;
        case Change::medicationResult:
            // In the transcript rows `versionId` belongs to no version, so the result concerns
            // nothing on the screen.
            f.session.setMedicationCheck(
                versionId, {{}, {{QStringLiteral("aspirin"), TaggedMentionStatus::recognized, {}}}, false});
            break;
        case Change::recordingLevel:
            f.session.pushWaveformSample(0.7);
            break;
        }
        QVERIFY(test::processEventsUntilQuiet()); // every refresh the change asked for has run

        // The same widget must still be on show; a panel that had switched views would leave the
        // old reader's scroll and selection untouched and pass the checks below.
        QCOMPARE(note->currentEditor(), reader);
        QCOMPARE(scroll->value(), scrolledTo);
        QCOMPARE(reader->textCursor().selectionStart(), 120);
        QCOMPARE(reader->textCursor().selectedText(), selected);
    }

    // A view refreshes once for the fields it shows, however many of them one event changed, and not at all
    // for the fields it does not show.
    void eachEventRefreshesTheViewsShowingItOnce_data() {
        QTest::addColumn<Event>("event");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("workspace");
        QTest::addColumn<int>("terminal");
        QTest::addColumn<int>("levelStrip");
        // The text and the caret; the note, the word count and the toolbar, and whether a command may run.
        QTest::newRow("one keystroke") << Event::keystroke << 1 << 1 << 1 << 0;
        // The levels and the pipeline status; only the levels are shown, by the strip alone.
        QTest::newRow("one audio buffer") << Event::audioBuffer << 0 << 0 << 0 << 1;
        QTest::newRow("one log line") << Event::logLine << 0 << 0 << 0 << 0;
    }
    void eachEventRefreshesTheViewsShowingItOnce() {
        QFETCH(Event, event);
        QFETCH(int, note);
        QFETCH(int, workspace);
        QFETCH(int, terminal);
        QFETCH(int, levelStrip);
        test::ControllerHarness h;
        WorkspaceView::Commands commands;
        commands.runOrCancelNoteCommand = [](LineEditSurface*) {};
        WorkspaceView view(h.session, h.settings, commands);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        h.session.setTranscript(QStringLiteral("two words"), 3);
        // Recording has to run before a buffer can be delivered. It starts ahead of the counters,
        // so the refreshes it causes are not taken for those of the buffer.
        if (event == Event::audioBuffer)
            QVERIFY(h.startRecording());
        // Lets the refreshes from showing the window and setting the text finish first; one still
        // waiting would be counted as part of the event.
        QVERIFY(test::processEventsUntilQuiet());
        const Refreshes notePanel(view.notePanel());
        const Refreshes workspaceView(&view);
        const Refreshes commandTerminal(view.commandTerminal());
        const Refreshes strip(view.levelStrip());

        switch (event) {
        case Event::keystroke:
            // The caret stands at 3, so the key changes the text and the caret together, and each
            // view showing them may still refresh just once.
            QTest::keyClick(view.notePanel()->transcriptEditor(), Qt::Key_X);
            break;
        case Event::audioBuffer:
            h.audio.deliver(std::vector<float>(4096, 0.25f), 0.6f);
            break;
        case Event::logLine:
            h.session.logDebugEvent(QStringLiteral("Intent detection finished"));
            break;
        }
        // Waits for quiet rather than for the expected count, so that a second, needless refresh
        // has time to arrive and fail the comparison.
        QVERIFY(test::processEventsUntilQuiet());

        QCOMPARE(notePanel.count(), note);
        QCOMPARE(workspaceView.count(), workspace);
        QCOMPARE(commandTerminal.count(), terminal);
        QCOMPARE(strip.count(), levelStrip);
    }
};

QTEST_MAIN(TestViewsFollowTheirFields)
#include "TestViewsFollowTheirFields.moc"
