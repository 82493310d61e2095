// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/MicCaretIndicator.h"
#include "editor/ui/NativeTextEditor.h"
#include "support/FixedPitch.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace vantrel;

// Drives a plain-text note editor the way its host and its user would, and checks that text,
// caret, marks and menus stay in agreement. Host calls such as setText() must not come back as
// signals, while typing and caret moves must be reported once. The helpers turn character indexes
// into click points and menus into string lists, so expectations can be written as plain data.
// Tests that click or hover first show the editor and wait for exposure, because the points come
// from its layout. The metatype declaration lets candidate lists travel through the data table of
// the pick menu test.
Q_DECLARE_METATYPE(QList<vantrel::DrugCandidate>)

namespace {

/// The context menu the editor pops up at its centre; closed and deleted by the caller's scope.
QMenu* openContextMenu(QPlainTextEdit& editor) {
    // The event carries the same point twice, in viewport and in screen coordinates, because a
    // handler may use the first to find the text and the second to place the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, editor.viewport()->rect().center(),
                            editor.viewport()->mapToGlobal(editor.viewport()->rect().center()));
    QApplication::sendEvent(editor.viewport(), &event);
    // The result is null when no popup is open or the popup is no QMenu, so callers verify it
    // before use.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

/// Shows `editor` at a fixed size; false when the window never got exposed.
bool showOnScreen(NativeTextEditor& editor) {
    editor.resize(400, 300);
    editor.show();
    return QTest::qWaitForWindowExposed(&editor);
}

/// The centre of the character at `index`, in viewport coordinates.
QPoint characterCentre(const NativeTextEditor& editor, int index) {
    // The character has no rectangle of its own here, so its middle is taken between the carets on
    // both sides: carets at x 40 and 48 give 44. Both must stand on the same visual line, and
    // `index + 1` must still be a valid position, so a line's last character does not qualify.
    QTextCursor before(editor.document());
    before.setPosition(index);
    QTextCursor after(editor.document());
    after.setPosition(index + 1);
    const QRect left = editor.cursorRect(before);
    return {(left.left() + editor.cursorRect(after).left()) / 2, left.center().y()};
}

// The text is passed for both the first and the third field, so in these tests the two are always
// equal.
MedicationHighlight highlight(const QString& text, MedicationHighlight::Kind kind, const QString& tooltip = {}) {
    return {text, kind, text, tooltip};
}

// Reduces the marks to their ranges in the order the editor reports them, so order is part of what
// the tests compare.
QList<TextRange> rangesOf(const NativeTextEditor& editor) {
    QList<TextRange> ranges;
    for (const NativeTextEditor::MedicationRange& marked : editor.medicationRanges())
        ranges.append(marked.range);
    return ranges;
}

// Separators have no useful text, so they become "--" and their places can be compared along with
// the labels.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

} // namespace

// Each slot builds its own editor. Only the temporary directory for settings files is shared, and
// the slot that needs it uses a file name of its own.
class TestNativeTextEditor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void hostTextMovesTheUnboundCaret_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("expected");
        // The caret is at 12, the full length of the old text, so it moves to 26, the length of
        // the new one. At 5 it is inside the text and stays. At 20 it no longer fits into "Chest"
        // and is cut back to 5.
        QTest::newRow("caret at the end follows the appended text")
            << QStringLiteral("Chest clear.") << 12 << QStringLiteral("Chest clear. Abdomen soft.") << 26;
        QTest::newRow("caret inside stays")
            << QStringLiteral("Chest clear.") << 5 << QStringLiteral("Chest clear. More.") << 5;
        QTest::newRow("caret beyond a shorter text goes to its end")
            << QStringLiteral("Chest clear and abdomen soft.") << 20 << QStringLiteral("Chest") << 5;
    }
    void hostTextMovesTheUnboundCaret() {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, after);
        QFETCH(int, expected);
        NativeTextEditor editor;
        QSignalSpy edits(&editor, &NativeTextEditor::textEdited);
        QSignalSpy carets(&editor, &NativeTextEditor::cursorLocationEdited);
        // This first text and the caret move after it are already under the eyes of both spies, so
        // the zero counts at the end cover them too.
        editor.setText(before);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(caret);
        editor.setTextCursor(cursor);

        editor.setText(after);
        QCOMPARE(editor.text(), after);
        QCOMPARE(editor.textCursor().position(), expected);
        QCOMPARE(edits.count(), 0);  // the host's own text is not reported back
        QCOMPARE(carets.count(), 0); // nor a caret without a binding
    }

    void boundCaretFollowsTheBindingClamped_data() {
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 3 << 3;
        // Both texts in this test have 10 characters, so -5 is raised to 0 and 99 is lowered to
        // 10.
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("beyond the end") << 99 << 10;
    }
    void boundCaretFollowsTheBindingClamped() {
        QFETCH(int, bound);
        QFETCH(int, expected);
        NativeTextEditor editor;
        // This call binds the caret. From then on the bound location decides where the caret goes
        // when the text is replaced, instead of the rule for an unbound one.
        editor.setCursorLocation(0);
        editor.setText(QStringLiteral("first text"));
        editor.setCursorLocation(bound);
        editor.setText(QStringLiteral("other text"));
        QCOMPARE(editor.textCursor().position(), expected);
    }

    void typingReachesTheHostOnceAndItsEchoChangesNothing() {
        NativeTextEditor editor;
        editor.show();
        editor.setText(QStringLiteral("BP 120/80"));
        editor.setCursorLocation(9);
        QString hostText = QStringLiteral("BP 120/80");
        int hostCursor = 9;
        int textWrites = 0;
        int cursorWrites = 0;
        // The host stores what the editor reports and renders it back, as the session model does.
        connect(&editor, &NativeTextEditor::textEdited, this, [&](const QString& text, int location) {
            ++textWrites;
            hostText = text;
            hostCursor = location;
            // The echo runs inside the signal, while the editor is still handling the key. Text
            // and caret that it already holds must raise no further signal, or each key would be
            // counted more than once and could loop.
            editor.setText(hostText);
            editor.setCursorLocation(hostCursor);
        });
        connect(&editor, &NativeTextEditor::cursorLocationEdited, this, [&](int location) {
            ++cursorWrites;
            hostCursor = location;
            editor.setText(hostText);
            editor.setCursorLocation(hostCursor);
        });

        QTest::keyClicks(&editor, QStringLiteral(" ok"));
        QCOMPARE(hostText, QStringLiteral("BP 120/80 ok"));
        // One write for each of the three typed characters, which takes the caret from 9 to 12.
        QCOMPARE(textWrites, 3);
        QCOMPARE(hostCursor, 12);
        QCOMPARE(cursorWrites, 0); // each caret move came with its text

        // A move without a text change is the case that the caret signal exists for: 12 becomes 11
        // and only this signal fires.
        editor.moveCursor(QTextCursor::Left);
        QCOMPARE(hostCursor, 11);
        QCOMPARE(cursorWrites, 1);
        QVERIFY(editor.document()->isUndoAvailable()); // the echo did not reset the text and its history

        // The host moves the caret: the editor follows and reports nothing back.
        const int writesBefore = cursorWrites;
        // The host's copy is updated first and then handed over, so a caret signal raised here
        // would show up as an extra write.
        hostCursor = 2;
        editor.setCursorLocation(hostCursor);
        QCOMPARE(editor.textCursor().position(), 2);
        QCOMPARE(cursorWrites, writesBefore);
    }

    void textKeepsEveryCharacter() {
        NativeTextEditor editor;
        // Holds the characters that Qt's toPlainText() would alter: it turns the no-break space
        // into a space and the line separator into a line break. The final line break checks that
        // an empty last line survives.
        const QString note = QStringLiteral("5\u00A0mg\nnext\u2028line\n");
        editor.setText(note);
        QCOMPARE(editor.text(), note);
        QSignalSpy edits(&editor, &NativeTextEditor::textEdited);
        editor.setText(note);
        QCOMPARE(edits.count(), 0);
    }

    void textStaysInStepWithTheDocumentThroughEdits() {
        NativeTextEditor editor;
        editor.show();
        const auto documentText = [&] {
            // The raw text keeps no-break spaces and line separators and marks block ends with a
            // paragraph separator, so that one is the only character to translate before
            // comparing.
            return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
        };
        const auto select = [&](int from, int to) {
            QTextCursor cursor = editor.textCursor();
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            editor.setTextCursor(cursor);
        };
        // This cursor is created on the empty document and stays attached to it while the steps
        // change the text. It edits formats without touching the editor's own caret.
        QTextCursor bold(editor.document());
        QTextCharFormat heavy;
        heavy.setFontWeight(QFont::Bold);
        // The steps run in order on one editor and each builds on the text the last one left, so
        // adding or moving one shifts the positions used after it.
        const QList<std::pair<const char*, std::function<void()>>> steps = {
            {"text from the host", [&] { editor.setText(QStringLiteral("Chest clear.\nBP 120/80")); }},
            {"typing at the end", [&] { QTest::keyClicks(&editor, QStringLiteral(" ok")); }},
            {"a new line inside",
             [&] {
                 // Both ends are equal, which places the caret without selecting anything.
                 select(6, 6);
                 QTest::keyClick(&editor, Qt::Key_Return);
             }},
            {"typing over a selection across lines",
             [&] {
                 // The range takes in the line break typed at 6. Of "Chest " and "clear." it
                 // removes "st ", the break and "cle", so the two lines become "Chexar.".
                 select(3, 10);
                 QTest::keyClicks(&editor, QStringLiteral("x"));
             }},
            {"backspace joining two lines",
             [&] {
                 select(5, 5);
                 QTest::keyClick(&editor, Qt::Key_Backspace);
             }},
            {"a paste of several lines", [&] { editor.insertPlainText(QStringLiteral("a\nb\u00A0c\u2028d\n")); }},
            {"a change of format only",
             [&] {
                 // Formatting makes the document announce a change although no character differs,
                 // and the text must come out the same.
                 bold.setPosition(0);
                 bold.setPosition(4, QTextCursor::KeepAnchor);
                 bold.mergeCharFormat(heavy);
             }},
            {"undo", [&] { editor.undo(); }},
            {"undo again", [&] { editor.undo(); }},
            {"redo", [&] { editor.redo(); }},
            {"backspace at the very end",
             [&] {
                 // A Qt document always ends with a paragraph separator that counts as a character
                 // but is not part of the text, so changes at the very end are where an offset can
                 // easily slip by one.
                 editor.moveCursor(QTextCursor::End);
                 QTest::keyClick(&editor, Qt::Key_Backspace);
             }},
            {"everything deleted",
             [&] {
                 editor.selectAll();
                 QTest::keyClick(&editor, Qt::Key_Delete);
             }},
            {"undo of that", [&] { editor.undo(); }},
            {"a shorter text from the host", [&] { editor.setText(QStringLiteral("BP")); }},
            {"an empty text from the host", [&] { editor.setText({}); }},
        };
        for (const auto& [name, edit] : steps) {
            edit();
            // Comparing after each step stops at the first one that drifts, and the message names
            // it.
            QVERIFY2(editor.text() == documentText(), name);
        }
    }

    void recordingSwapsTheCaretForAMarkerThatLetsClicksThrough() {
        NativeTextEditor editor;
        QVERIFY(showOnScreen(editor));
        editor.setText(QStringLiteral("The patient reports\nchest pain"));
        const int normalWidth = editor.cursorWidth();
        // With a width of 0 from the start, the later checks for hiding and restoring the caret
        // would prove nothing.
        QVERIFY(normalWidth > 0);

        editor.setRecording(true);
        QCOMPARE(editor.cursorWidth(), 0);
        MicCaretIndicator* marker = editor.caretIndicator();
        QVERIFY(marker && marker->isVisible());
        const QRect caret = editor.cursorRect();
        QCOMPARE(marker->x(), caret.left() - 3);
        // Halving heights to whole pixels can put the two centres one pixel apart, so that much is
        // allowed.
        QVERIFY(std::abs(marker->geometry().center().y() - caret.center().y()) <= 1);
        // childAt() passes over widgets that are transparent to mouse events, so null at the
        // marker's own centre means that a click there reaches the text.
        QCOMPARE(editor.viewport()->childAt(marker->geometry().center()), nullptr);

        // The marker follows the caret.
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(0);
        editor.setTextCursor(cursor);
        QCOMPARE(marker->x(), editor.cursorRect().left() - 3);

        editor.setRecording(false);
        // The indicator exists only while recording. The pointer fetched above must not be used
        // after this point.
        QCOMPARE(editor.caretIndicator(), nullptr);
        QCOMPARE(editor.cursorWidth(), normalWidth);
    }

    void lineNumbersFollowTheSettingWithoutRebuilding() {
        Settings settings(m_dir.filePath(QStringLiteral("numbers.conf")));
        NativeTextEditor editor;
        editor.resize(400, 300);
        editor.show();
        editor.followSettings(settings);
        LineNumberRulerView* ruler = editor.lineNumberRuler();
        QVERIFY(!editor.showsLineNumbers());
        // Measured while the ruler is hidden, this is the base for both later positions: the text
        // moves right by the ruler's thickness and returns to exactly here.
        const int textLeft = editor.viewport()->x();

        settings.setValue(SettingsKeys::editorShowLineNumbers, true);
        QVERIFY(editor.showsLineNumbers() && ruler->isVisible());
        QCOMPARE(editor.viewport()->x(), textLeft + ruler->thickness());
        // The same pointer as before shows that the setting toggles one ruler and does not create
        // a new one.
        QCOMPARE(editor.lineNumberRuler(), ruler);

        settings.setValue(SettingsKeys::editorShowLineNumbers, false);
        QVERIFY(!ruler->isVisible());
        QCOMPARE(editor.viewport()->x(), textLeft);

        settings.setValue(SettingsKeys::dictationFontSize, 21.0);
        settings.setValue(SettingsKeys::dictationFontDesign, QStringLiteral("monospaced"));
        QCOMPARE(editor.font().pointSizeF(), 21.0);
        QVERIFY(test::drawsLettersInOneWidth(editor.font()));
    }

    void highlightsFollowTheTextThroughEdits() {
        NativeTextEditor editor;
        editor.setText(QStringLiteral("Metoprolol 50 mg, later METOPROLOL and meto."));
        // Matching ignores case and takes whole words: "meto" is found at 39 but not inside the
        // longer names at 0 and 24. The empty name matches nothing.
        editor.setMedicationHighlights({highlight(QStringLiteral("metoprolol"), MedicationHighlight::Kind::invented),
                                        highlight(QStringLiteral("meto"), MedicationHighlight::Kind::uncertain),
                                        highlight(QString(), MedicationHighlight::Kind::uncertain)});
        QCOMPARE(rangesOf(editor), (QList<TextRange>{{0, 10}, {24, 10}, {39, 4}}));
        const QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
        QCOMPARE(marks.size(), 3);
        QCOMPARE(marks[0].format.background().color(), QColor::fromRgbF(0.82f, 0.2f, 0.22f, 0.33f));
        QCOMPARE(marks[2].format.background().color(), QColor::fromRgbF(1.0f, 0.84f, 0.4f, 0.55f));
        QCOMPARE(marks[1].cursor.selectedText(), QStringLiteral("METOPROLOL"));

        // Typing before the mentions moves them by the typed UTF-16 units; the marks stay out of the text.
        QTextCursor typing(editor.document());
        // The emoji takes two UTF-16 units and the space one, so every range moves by 3: 0, 24 and
        // 39 become 3, 27 and 42.
        typing.insertText(QStringLiteral("💊 "));
        QCOMPARE(rangesOf(editor), (QList<TextRange>{{3, 10}, {27, 10}, {42, 4}}));
        QVERIFY(editor.text().startsWith(QStringLiteral("💊 Metoprolol")));

        // Editing a mention away drops its mark.
        editor.replaceText({27, 10}, QStringLiteral("bisoprolol"));
        QCOMPARE(rangesOf(editor), (QList<TextRange>{{3, 10}, {42, 4}}));

        editor.setMedicationHighlights({});
        QVERIFY(editor.medicationRanges().isEmpty());
        QVERIFY(editor.extraSelections().isEmpty());
    }

    void clickOnAHighlightOpensThePickMenu_data() {
        QTest::addColumn<MedicationHighlight::Kind>("kind");
        QTest::addColumn<QList<DrugCandidate>>("candidates");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("uncertain without candidates")
            << MedicationHighlight::Kind::uncertain << QList<DrugCandidate>{}
            << QStringList{QStringLiteral("Unrecognised: “metaprolol”"), QStringLiteral("--"),
                           QStringLiteral("No lexicon match"), QStringLiteral("--"),
                           QStringLiteral("Keep as dictated")};
        // In action text a single ampersand marks a shortcut letter, so "A&B" has to be doubled to
        // show as written. The strength is added only to the candidate that has one.
        QTest::newRow("invented with candidates")
            << MedicationHighlight::Kind::invented
            << QList<DrugCandidate>{{QStringLiteral("metoprolol"), 0.9, QStringLiteral("50 mg")},
                                    {QStringLiteral("A&B drops"), 0.4, std::nullopt}}
            << QStringList{QStringLiteral("Not dictated — pick the intended drug"),
                           QStringLiteral("--"),
                           QStringLiteral("metoprolol   (comes in 50 mg)"),
                           QStringLiteral("A&&B drops"),
                           QStringLiteral("--"),
                           QStringLiteral("Keep as written")};
    }
    void clickOnAHighlightOpensThePickMenu() {
        QFETCH(MedicationHighlight::Kind, kind);
        QFETCH(QList<DrugCandidate>, candidates);
        QFETCH(QStringList, items);
        NativeTextEditor editor;
        QVERIFY(showOnScreen(editor));
        editor.setText(QStringLiteral("Start metaprolol 50 mg daily."));
        const MedicationHighlight flagged = highlight(QStringLiteral("metaprolol"), kind);
        editor.setMedicationHighlights({flagged});
        QList<MedicationHighlight> asked;
        editor.setMedicationCandidateProvider([&](const MedicationHighlight& h) {
            asked.append(h);
            return candidates;
        });

        // The name covers 6 to 15, so this click and the one on 6 further down test both ends of
        // the range.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, characterCentre(editor, 15)); // the final "l"
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), items);
        QCOMPARE(asked, QList<MedicationHighlight>{flagged});
        // The first entry is only a heading and cannot be chosen.
        QVERIFY(!menu->actions().first()->isEnabled());
        menu->actions().last()->trigger(); // keep: nothing changes
        menu->close();
        QCOMPARE(editor.text(), QStringLiteral("Start metaprolol 50 mg daily."));
        // Without candidates the entry at index 2 is the "No lexicon match" line, so there is
        // nothing to pick in the second half.
        if (candidates.isEmpty())
            return;

        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, characterCentre(editor, 6)); // the first "m"
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QString hostText;
        // Connected only now, so the text received can come from nothing but the replacement.
        connect(&editor, &NativeTextEditor::textEdited, this, [&](const QString& text, int) { hostText = text; });
        menu->actions().at(2)->trigger();
        menu->close();
        QCOMPARE(editor.text(), QStringLiteral("Start metoprolol 50 mg daily."));
        QCOMPARE(hostText, editor.text());
        // A single undo must bring the old name back, which means the replacement is one step in
        // the history.
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("Start metaprolol 50 mg daily."));
    }

    void clickBesideOrWithoutProviderIsAnOrdinaryClick() {
        NativeTextEditor editor;
        QVERIFY(showOnScreen(editor));
        editor.setText(QStringLiteral("Start metaprolol daily."));
        editor.setMedicationHighlights({highlight(QStringLiteral("metaprolol"), MedicationHighlight::Kind::uncertain)});

        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, characterCentre(editor, 8));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        // A click on the middle of a character may put the caret on either side of it, hence the
        // tolerance of one.
        QVERIFY(std::abs(editor.textCursor().position() - 8) <= 1);

        editor.setMedicationCandidateProvider([](const MedicationHighlight&) { return QList<DrugCandidate>{}; });
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, characterCentre(editor, 1));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(std::abs(editor.textCursor().position() - 1) <= 1);

        // The middle of this space is about as near to position 6, where the mark starts, as to 5.
        // A hit test that used only the nearest caret position could open the menu here.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, characterCentre(editor, 5)); // the space before it
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void highlightShowsItsTooltip() {
        NativeTextEditor editor;
        QVERIFY(showOnScreen(editor));
        editor.setText(QStringLiteral("Start metaprolol daily."));
        editor.setMedicationHighlights({highlight(QStringLiteral("metaprolol"), MedicationHighlight::Kind::uncertain,
                                                  QStringLiteral("Not in the drug lexicon"))});
        const QPoint over = characterCentre(editor, 9);
        // The help event is sent directly, so the test does not depend on the hover delay or on
        // where the real pointer is.
        QHelpEvent hover(QEvent::ToolTip, over, editor.viewport()->mapToGlobal(over));
        QApplication::sendEvent(editor.viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Not in the drug lexicon"));
        const QPoint beside = characterCentre(editor, 1);
        QHelpEvent away(QEvent::ToolTip, beside, editor.viewport()->mapToGlobal(beside));
        QApplication::sendEvent(editor.viewport(), &away);
        // Qt may hide a tooltip after a short delay, so the check waits instead of looking once.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void contextMenuOffersSmartEditCapture() {
        NativeTextEditor editor;
        QVERIFY(showOnScreen(editor));
        editor.setText(QStringLiteral("Plan: rest\nand fluids"));

        { // no handler: the standard menu only
            QMenu* menu = openContextMenu(editor);
            QVERIFY(menu);
            QVERIFY(!actionTexts(menu).join(u'|').contains(QStringLiteral("SmartEdit")));
            menu->close();
        }

        QStringList captured;
        editor.setSmartEditCaptureHandler([&](const QString& selection) { captured.append(selection); });
        {
            QMenu* menu = openContextMenu(editor);
            QVERIFY(menu);
            // With a handler but no selection the entry is still there, disabled, and its label
            // says what is needed.
            QCOMPARE(
                actionTexts(menu).mid(0, 2),
                (QStringList{QStringLiteral("Save as SmartEdit… (select some text first)"), QStringLiteral("--")}));
            QVERIFY(!menu->actions().first()->isEnabled());
            menu->close();
        }

        // The range is a start and a length: "rest" begins at 6, and 14 units end at 20, just
        // before the last "s". That is why the capture below ends in "fluid".
        editor.selectRange({6, 14}); // "rest\nand fluids" spans a line break
        QMenu* menu = openContextMenu(editor);
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu).mid(0, 2),
                 (QStringList{QStringLiteral("Save as SmartEdit…"), QStringLiteral("--")}));
        menu->actions().first()->trigger();
        QCOMPARE(captured, QStringList{QStringLiteral("rest\nand fluid")});
        menu->close();
    }

    void tabTypesATabAndCtrlTabLeavesTheNote_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("focused"); ///< the object name of the widget with focus afterwards
        QTest::addColumn<QString>("text");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << QStringLiteral("note")
                             << QStringLiteral("BP 120/80\t");
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                  << QStringLiteral("after") << QStringLiteral("BP 120/80");
        // The same shortcut is tested with both key codes, since Shift together with Tab can
        // arrive as Tab or as Backtab.
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << (Qt::ControlModifier | Qt::ShiftModifier)
                                        << QStringLiteral("before") << QStringLiteral("BP 120/80");
        QTest::newRow("Ctrl+Backtab") << int(Qt::Key_Backtab) << (Qt::ControlModifier | Qt::ShiftModifier)
                                      << QStringLiteral("before") << QStringLiteral("BP 120/80");
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                   << QStringLiteral("before") << QStringLiteral("BP 120/80");
    }
    void tabTypesATabAndCtrlTabLeavesTheNote() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, focused);
        QFETCH(QString, text);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The widgets are created in the order before, note, after. Qt's default tab order follows
        // creation, which decides where the focus goes in each direction.
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        before->setObjectName(QStringLiteral("before"));
        auto* editor = new NativeTextEditor(&window);
        editor->setObjectName(QStringLiteral("note"));
        auto* after = new QPushButton(QStringLiteral("After"), &window);
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(before);
        column->addWidget(editor);
        column->addWidget(after);
        window.show();
        // Keyboard focus takes effect only in an active window, so being exposed would not be
        // enough here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->setText(QStringLiteral("BP 120/80"));
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QCOMPARE(QApplication::focusWidget(), editor);

        QTest::keyClick(editor, Qt::Key(key), modifiers);
        // Guards the next line, which would dereference null if the key had left no widget with
        // focus.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QCOMPARE(editor->text(), text);
    }
};

QTEST_MAIN(TestNativeTextEditor)
#include "TestNativeTextEditor.moc"
