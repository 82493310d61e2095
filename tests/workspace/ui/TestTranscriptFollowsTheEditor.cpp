// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "workspace/RecordingStatusText.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace vantrel;

namespace {

/// One edit of the note, in the editor or through the session.
using Step = std::function<void(NativeTextEditor&, SessionStore&)>;

// The offsets in the steps below count characters of this text from 0. Line one has its break at
// 25, line two runs from 26 to its break at 46, and line three from 47 to the end at 68. A word
// changed here shifts the offsets behind it, so the rows that use them have to be counted again.
const QString note = QStringLiteral("Chest pain since Tuesday.\nBP 120/80, pulse 72.\nPlan: ECG and bloods.");
// The position of the B in "BP", one past the first line break, so Backspace here removes that
// break.
constexpr int secondLine = 26;

// Leaves the anchor at `from` and the caret at `to`; equal values give a bare caret with nothing
// selected.
void select(NativeTextEditor& editor, int from, int to) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// The step runs long after this call has returned, so the lambda takes its own copy of the
// position.
Step caretAt(int at) {
    return [=](NativeTextEditor& editor, SessionStore&) { select(editor, at, at); };
}

// Types `keys` over the characters from `from` up to `to`, or inserts them when both are equal.
// The offsets refer to the text as the earlier steps of the row have left it, not to the original
// note. Capturing by value copies the string behind the `keys` reference too.
Step typed(int from, int to, const QString& keys) {
    return [=](NativeTextEditor& editor, SessionStore&) {
        select(editor, from, to);
        QTest::keyClicks(&editor, keys);
    };
}

// Places a bare caret first, so Backspace takes the character before `at` and Delete the one after
// it.
Step pressed(int at, Qt::Key key) {
    return [=](NativeTextEditor& editor, SessionStore&) {
        select(editor, at, at);
        QTest::keyClick(&editor, key);
    };
}

// Undo and redo call the editor directly here, while the dictation tests further down press Ctrl+Z
// and so go through its key handling as well.
const Step undo = [](NativeTextEditor& editor, SessionStore&) { editor.undo(); };
const Step redo = [](NativeTextEditor& editor, SessionStore&) { editor.redo(); };
const Step atEnd = [](NativeTextEditor& editor, SessionStore&) { editor.moveCursor(QTextCursor::End); };

// Sends one composition event straight to the editor. The preedit is text still being composed;
// the commit replaces `replaceLength` characters starting `replaceFrom` from the caret, so -4 and
// 4 take the four characters before it.
Step inputMethod(const QString& preedit, const QString& commit, int replaceFrom, int replaceLength) {
    return [=](NativeTextEditor& editor, SessionStore&) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(&editor, &event);
    };
}

/// The workspace shown over a fresh session that holds `note`, once the views have followed it.
struct ShownNote {
    /// `cursor`: where the session's caret stands; none keeps the session's own.
    explicit ShownNote(std::optional<int> cursor = std::nullopt) {
        view.show();
        if (cursor)
            session.setTranscript(note, *cursor);
        else
            session.setTranscriptText(note);
        // The views take up the session on the next turn of the event loop; without this turn the
        // editor would not hold the note yet, and steps would place their carets in the wrong
        // text.
        QCoreApplication::processEvents();
    }
    // The editor belongs to the view, so the reference lasts as long as this object does.
    NativeTextEditor& editor() const { return *view.notePanel()->transcriptEditor(); }

    // The order of these members matters: each is built from the ones above it, and destruction
    // runs backwards, so the view goes before the session and settings it refers to.
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    SessionStore session{settings};
    WorkspaceView view{session, settings, {}};
};

} // namespace

/// The session's transcript and its word count follow each change the clinician makes in the note editor.
class TestTranscriptFollowsTheEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slot of the same name without `_data` once for each row, and each run
    // builds its own workspace. A row is a list of steps, and the session is compared with the
    // editor after each of them, not just at the end.
    void sessionHoldsTheEditorsTextAndItsWords_data() {
        QTest::addColumn<QList<Step>>("steps");
        const int end = int(note.size());
        QTest::newRow("a letter typed inside a word") << QList<Step>{typed(2, 2, QStringLiteral("x"))};
        QTest::newRow("a space typed into a word") << QList<Step>{typed(3, 3, QStringLiteral(" "))};
        // Removes the break at 25, which leaves "Tuesday.BP" with no space between.
        QTest::newRow("backspace joining two lines") << QList<Step>{pressed(secondLine, Qt::Key_Backspace)};
        // Takes the space at 5 and leaves "Chestpain".
        QTest::newRow("delete joining two words") << QList<Step>{pressed(5, Qt::Key_Delete)};
        // Replaces 20 to 30, "sday." with the break and "BP 1", which leaves "Tuey20/80,".
        QTest::newRow("a selection across lines typed over")
            << QList<Step>{typed(20, secondLine + 4, QStringLiteral("y"))};
        // The range from 10 to 50 covers both line breaks, so "z" leaves a single line, "Chest
        // painzn: ECG and bloods.", and each undo has to bring two breaks back.
        QTest::newRow("undo and redo of a replacement across lines")
            << QList<Step>{typed(10, 50, QStringLiteral("z")), undo, redo, undo};
        // Position 33 lies between "120/" and "80", so the paste splits a word at both of its
        // ends. The double space and the closing break check that words are counted rather than
        // separators.
        QTest::newRow("a paste of several lines") << QList<Step>{[](NativeTextEditor& editor, SessionStore&) {
            select(editor, 33, 33);
            editor.insertPlainText(QStringLiteral("and\nmore  words\n"));
        }};
        QTest::newRow("everything replaced") << QList<Step>{typed(0, end, QStringLiteral("n"))};
        QTest::newRow("everything deleted, then undone") << QList<Step>{[](NativeTextEditor& editor, SessionStore&) {
                                                                            editor.selectAll();
                                                                            QTest::keyClick(&editor, Qt::Key_Delete);
                                                                        },
                                                                        undo};
        // "ab" ends at 12. The first two Backspaces take it away again and the third, at 10,
        // removes the "n" of "pain", which was there before the typing began.
        QTest::newRow("typing, then backspace past where it began")
            << QList<Step>{typed(10, 10, QStringLiteral("ab")), pressed(12, Qt::Key_Backspace),
                           pressed(11, Qt::Key_Backspace), pressed(10, Qt::Key_Backspace)};
        // After "xy" the range from 4 to 14 holds "t painxy s", old text on both sides of the new,
        // and the result is "Cheszince".
        QTest::newRow("typing, then typing over a selection from before it")
            << QList<Step>{typed(10, 10, QStringLiteral("xy")), typed(4, 14, QStringLiteral("z"))};
        // The second offset counts the "x" already typed: 60 is 59 in the original note. The third
        // step returns to just behind that "x".
        QTest::newRow("typing in two places far apart") << QList<Step>{
            typed(2, 2, QStringLiteral("x")), typed(60, 60, QStringLiteral("y")), typed(3, 3, QStringLiteral("z"))};
        // Deleting the "A" leaves its space, so the note now begins with a separator.
        QTest::newRow("typing at the very start")
            << QList<Step>{typed(0, 0, QStringLiteral("A ")), pressed(0, Qt::Key_Delete)};
        // The caret positions step down from end + 3 with each character removed, and the row
        // finishes on the original note.
        QTest::newRow("typing and backspace at the very end")
            << QList<Step>{typed(end, end, QStringLiteral(" ok")), pressed(end + 3, Qt::Key_Backspace),
                           pressed(end + 2, Qt::Key_Backspace), pressed(end + 1, Qt::Key_Backspace)};
        // The preedit is not part of the document, so after the second step the session must still
        // hold the unchanged note. The commit then replaces "pain", the four characters before 10,
        // with "ache".
        QTest::newRow("an input method composing over the word before the caret")
            << QList<Step>{caretAt(10), inputMethod(QStringLiteral("ach"), QString(), 0, 0),
                           inputMethod(QString(), QStringLiteral("ache"), -4, 4)};
        // The note already has three lines, so Return adds a fourth and the limit drops the first.
        // That takes 26 characters from the front and adds one break, which puts the new empty
        // line at 68 - 26 + 1 = 43, where "x" is typed.
        QTest::newRow("a new line that pushes out the first") << QList<Step>{
            [](NativeTextEditor& editor, SessionStore&) { editor.setMaximumBlockCount(3); }, atEnd,
            pressed(end, Qt::Key_Return), typed(end - secondLine + 1, end - secondLine + 1, QStringLiteral("x"))};
        QTest::newRow("a line edit") << QList<Step>{[](NativeTextEditor& editor, SessionStore&) {
            // The range covers the "BP" of line two. A failing QVERIFY returns from this lambda
            // alone, so the comparisons after the step still run.
            QVERIFY(editor.replaceText({secondLine, 2}, QStringLiteral("Blood pressure")));
        }};
        QTest::newRow("text from the session, then typing")
            << QList<Step>{[](NativeTextEditor&, SessionStore& session) {
                               // The turn that follows each step brings this text into the editor;
                               // position 7 in the next step is the end of "Another".
                               session.setTranscriptText(QStringLiteral("Another note entirely"));
                           },
                           typed(7, 7, QStringLiteral(" x"))};
        // The row does not say where the dictated words must land; it asks that session and editor
        // agree, also when typing resumes at another place.
        QTest::newRow("dictation inserted at the caret, then typing") << QList<Step>{
            caretAt(10),
            [](NativeTextEditor&, SessionStore& session) { session.insertAtCursor(QStringLiteral("with nausea")); },
            typed(3, 3, QStringLiteral("q"))};
        // The editor holds other line breaks as "\n": the first keystroke brings its own text to the session.
        QTest::newRow("line breaks of another kind from the session, then typing")
            << QList<Step>{[](NativeTextEditor& editor, SessionStore& session) {
                   session.setTranscriptText(QStringLiteral("one\rtwo\rthree"));
                   // The turn has to happen inside this step: position 5, inside "two", must refer
                   // to the new text. Splitting the step in two would compare the session while it
                   // still holds "\r" and the editor already "\n".
                   QCoreApplication::processEvents();
                   select(editor, 5, 5);
                   QTest::keyClicks(&editor, QStringLiteral("w"));
               }};
    }
    void sessionHoldsTheEditorsTextAndItsWords() {
        QFETCH(QList<Step>, steps);
        ShownNote workspace;
        SessionStore& session = workspace.session;
        NativeTextEditor& editor = workspace.editor();
        QCOMPARE(editor.text(), note);
        QString shown;
        for (const Step& step : std::as_const(steps)) {
            step(editor, session);
            QCoreApplication::processEvents(); // the views follow the session on the next turn
            // Counted from nothing: the document's text, and the words in it.
            shown = editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
            // The expected text is read from the document rather than through the editor's text(),
            // which is left until the end.
            QCOMPARE(session.transcriptText(), shown);
            QCOMPARE(session.transcriptWordCount(), RecordingStatusText::wordCount(shown));
        }
        // Asked only now, so that the editor gathers the steps' changes as it does while the clinician types.
        QCOMPARE(editor.text(), shown);
    }

    // Dictation reaches the editor as edits of its own, so the clinician's undo history survives it: the first
    // Ctrl+Z takes back the newest segment, the next ones the segments before it, then the typed correction.
    void undoTakesBackDictationThenTyping_data() {
        QTest::addColumn<QStringList>("segments"); ///< confirmed before the views follow
        QTest::newRow("one segment") << QStringList{QStringLiteral("with nausea")};
        QTest::newRow("two segments in one turn")
            << QStringList{QStringLiteral("with nausea"), QStringLiteral("and sweating")};
    }
    void undoTakesBackDictationThenTyping() {
        QFETCH(QStringList, segments);
        ShownNote workspace;
        SessionStore& session = workspace.session;
        NativeTextEditor& editor = workspace.editor();
        editor.setFocus();

        // Position 25 is the end of line one, so the correction reads "Tuesday. Mild." and the
        // caret stays behind it for the dictation.
        typed(secondLine - 1, secondLine - 1, QStringLiteral(" Mild."))(editor, session);
        QCoreApplication::processEvents();
        const QString corrected = session.transcriptText();
        QStringList versions{corrected};
        for (const QString& segment : std::as_const(segments)) {
            // No event loop turn between the segments: with two of them, the editor has to take up
            // both in one turn and still give each its own undo step.
            session.insertAtCursor(segment);
            versions.append(session.transcriptText());
        }
        QCoreApplication::processEvents();
        QCOMPARE(editor.text(), versions.last());

        // The list now runs from the original note to the last segment. With two segments it has
        // four entries, so three presses of Ctrl+Z walk back through it, the last undoing all of "
        // Mild." at once.
        versions.prepend(note);
        while (versions.size() > 1) {
            versions.removeLast();
            QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QCOMPARE(editor.text(), versions.last());
            QCOMPARE(session.transcriptText(), versions.last());
        }
    }

    // Who wrote the text decides the undo steps: a dictated utterance is one step however many segments confirm
    // it, the typing that follows it another, however close they stand.
    void undoStepsFollowWhoWrote_data() {
        /// "said:" a dictated segment, "said+:" one that carries on the utterance before it, "typed:" keys at the end
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("typed after a segment")
            << QStringList{QStringLiteral("said:with nausea and sweating"), QStringLiteral("typed: today")};
        QTest::newRow("segments and typing in turn")
            << QStringList{QStringLiteral("said:with nausea"), QStringLiteral("typed: and"),
                           QStringLiteral("said:sweating since Monday"), QStringLiteral("typed: x")};
        QTest::newRow("an utterance confirmed in segments")
            << QStringList{QStringLiteral("said:with nausea"), QStringLiteral("said+:and sweating"),
                           QStringLiteral("said+:since Monday"), QStringLiteral("typed: today")};
        QTest::newRow("typing between the segments of an utterance") << QStringList{
            QStringLiteral("said:with nausea"), QStringLiteral("typed: x"), QStringLiteral("said+:and sweating")};
    }
    void undoStepsFollowWhoWrote() {
        QFETCH(QStringList, writes);
        // The caret starts at the end, so dictated segments are appended where the typing goes as
        // well.
        ShownNote workspace(int(note.size()));
        SessionStore& session = workspace.session;
        NativeTextEditor& editor = workspace.editor();
        editor.setFocus();

        QStringList texts{note};
        bool lastStepSaid = false;
        for (const QString& write : std::as_const(writes)) {
            // Takes all that follows the first colon, with the leading space of " today" kept.
            const QString words = write.section(u':', 1);
            const bool continues = write.startsWith(u"said+:");
            if (write.startsWith(u"said")) {
                session.insertAtCursor(words, continues);
            } else {
                // Typing goes to the end wherever the dictation has left the caret.
                editor.moveCursor(QTextCursor::End);
                QTest::keyClicks(&editor, words);
            }
            QCoreApplication::processEvents();
            QCOMPARE(editor.text(), session.transcriptText());
            // More of the utterance the last step dictated joins that step.
            if (continues && lastStepSaid)
                texts.last() = session.transcriptText();
            else
                texts.append(session.transcriptText());
            // Typing in between ends the joining: "said", "typed", "said+" gives three undo steps,
            // while "said", "said+", "said+", "typed" gives two.
            lastStepSaid = write.startsWith(u"said");
        }
        while (texts.size() > 1) {
            texts.removeLast();
            QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QCOMPARE(editor.text(), texts.last());
            QCOMPARE(session.transcriptText(), texts.last());
        }
    }

    // A transcript replaced whole (a restore, Clear) is shown whole, and what it replaced cannot be undone into it.
    void aWholeReplacementStartsAFreshHistory() {
        ShownNote workspace;
        SessionStore& session = workspace.session;
        NativeTextEditor& editor = workspace.editor();
        // Gives the editor an undo step first, so the check at the end shows that the history was
        // dropped and not merely empty from the start.
        typed(2, 2, QStringLiteral("x"))(editor, session);
        QCoreApplication::processEvents();
        const QString restored = QStringLiteral("A restored note.");
        session.setTranscript(restored, 0);
        // Follows the replacement within the same turn, so the editor meets both at once; even the
        // dictated word must then leave no undo step that leads back to the old note.
        session.insertAtCursor(QStringLiteral("Dictated"));
        QCoreApplication::processEvents();
        QCOMPARE(editor.text(), QStringLiteral("Dictated A restored note."));
        QVERIFY(!editor.document()->isUndoAvailable());
    }
};

// The class is declared in this .cpp file, so its moc code has to be included below for the
// Q_OBJECT members to be defined.
QTEST_MAIN(TestTranscriptFollowsTheEditor)
#include "TestTranscriptFollowsTheEditor.moc"
