// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/NativeTextEditor.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

// Exercises EditorEditTarget together with a real NativeTextEditor: line numbers are resolved to a
// text range, and that range is then replaced or revealed. The target works only while an editor
// is attached, visible and showing the same text as the caller. A replacement also passes the text
// it expects to find, so an outdated range is refused and leaves the note as it was. Ranges here
// rely on this note's line starts: 0, 12, 25, 36 and 47, with the end at 59.
const QString fiveLines = QStringLiteral("Seen today.\nChest clear.\nBP 120/80.\nPlan rest.\nReview 2/52.");

// The editor is held by pointer so that a test can destroy it while the target lives on. Members
// are destroyed in reverse order, so the editor otherwise goes first and never outlives the target
// it was given.
struct Fixture {
    EditorEditTarget target;
    std::unique_ptr<NativeTextEditor> editor = std::make_unique<NativeTextEditor>();
    explicit Fixture(const QString& text = fiveLines) {
        editor->resize(500, 300);
        editor->setText(text);
        editor->setEditTarget(&target);
        editor->show();
    }
    TextRange resolve(const QList<int>& lines) {
        const LineEditResult result = target.rangeForLines(lines, editor->text());
        // The message is logged first because std::get throws on the wrong alternative, and that
        // exception would not say why the lookup failed.
        if (!std::holds_alternative<TextRange>(result))
            qWarning() << std::get<LineEditError>(result).message();
        return std::get<TextRange>(result);
    }
};

// Counterpart of Fixture::resolve for calls that must fail. An unexpected success aborts the whole
// run through qFatal, as there is no error to return.
LineEditError errorOf(const LineEditResult& result) {
    if (!std::holds_alternative<LineEditError>(result))
        qFatal("expected a failed line edit");
    return std::get<LineEditError>(result);
}

} // namespace

class TestEditorEditTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editorMustShowTheAddressedNote() {
        Fixture f;
        QCOMPARE(f.target.textView(), f.editor.get());
        // The editor is visible here, so the differing text alone causes the refusal.
        QCOMPARE(errorOf(f.target.rangeForLines({1}, QStringLiteral("another version"))).kind(),
                 LineEditError::Kind::editorUnavailable);

        f.editor->hide(); // the note is shown rendered instead
        QCOMPARE(f.target.textView(), nullptr);
        QCOMPARE(errorOf(f.target.rangeForLines({1}, fiveLines)), LineEditError::editorUnavailable());
        f.editor->show();
        QCOMPARE(f.target.textView(), f.editor.get());

        // Destroying the editor must leave the target usable: both calls report an error instead
        // of reaching a deleted widget.
        f.editor.reset();
        QCOMPARE(errorOf(f.target.rangeForLines({1}, fiveLines)), LineEditError::editorUnavailable());
        QCOMPARE(errorOf(f.target.replaceRange({0, 4}, QStringLiteral("Seen"), QStringLiteral("x"))),
                 LineEditError::editorUnavailable());
    }

    void lineNumbersResolveToVisualLines() {
        Fixture f;
        const TextRange range = f.resolve({2, 4});
        QCOMPARE(fiveLines.sliced(range.location, range.length),
                 QStringLiteral("Chest clear.\nBP 120/80.\nPlan rest.\n"));
        const LineEditError beyond = errorOf(f.target.rangeForLines({6}, fiveLines));
        QCOMPARE(beyond, LineEditError::noSuchLine(6, 5));
        QCOMPARE(beyond.message(), QStringLiteral("There is no line 6: the note has 5 lines at this window size."));
    }

    void narrowerEditorAddressesOtherText() {
        Fixture f(QStringLiteral("Chest clear and abdomen soft and non tender.\nPlan rest."));
        const TextRange wide = f.resolve({2});
        QCOMPARE(f.editor->text().sliced(wide.location, wide.length), QStringLiteral("Plan rest."));
        // No text changes between the two lookups. Only the width does, which is why a line number
        // is meaningful only together with the current window size.
        f.editor->resize(120, 300);
        const TextRange narrow = f.resolve({2});
        QVERIFY(narrow.location < wide.location); // line 2 is now part of the wrapped paragraph
        QVERIFY(std::get<LineEditError>(f.target.rangeForLines({2}, QStringLiteral("x"))).kind() ==
                LineEditError::Kind::editorUnavailable);
    }

    void replacementIsOneNamedUndoStep() {
        Fixture f;
        QString hostText;
        connect(f.editor.get(), &NativeTextEditor::textEdited, this,
                [&](const QString& text, int) { hostText = text; });
        // This edit gives the undo stack a step of its own, so the undo below can show that the
        // replacement was not merged with the typing before it.
        QTextCursor typing = f.editor->textCursor();
        typing.movePosition(QTextCursor::End);
        typing.insertText(QStringLiteral(" Thanks."));
        const QString before = f.editor->text();

        const TextRange line3 = f.resolve({3});
        const LineEditResult result =
            f.target.replaceRange(line3, QStringLiteral("BP 120/80.\n"), QStringLiteral("Blood pressure 120/80.\n"));
        const TextRange inserted = std::get<TextRange>(result);
        QCOMPARE(inserted, (TextRange{line3.location, 23}));
        const QString after =
            QStringLiteral("Seen today.\nChest clear.\nBlood pressure 120/80.\nPlan rest.\nReview 2/52. Thanks.");
        QCOMPARE(f.editor->text(), after);
        QCOMPARE(hostText, after); // the host's text follows
        QCOMPARE(f.editor->textCursor().position(), inserted.end());
        QCOMPARE(f.editor->flashedRange(), std::optional<TextRange>(inserted));
        // The flash clears by itself after a while, so this polls until it is gone.
        QTRY_COMPARE(f.editor->flashedRange(), std::optional<TextRange>());

        QCOMPARE(f.editor->undoActionName(), QStringLiteral("Line Edit"));
        f.editor->undo();
        QCOMPARE(f.editor->text(), before); // one step, and the typing before it is still there
        // The next step to undo is now the typing, which has no name. The name describes the top
        // of the undo stack, not the last edit ever made.
        QCOMPARE(f.editor->undoActionName(), QString());
        f.editor->redo();
        QCOMPARE(f.editor->text(), after);
        QCOMPARE(f.editor->undoActionName(), QStringLiteral("Line Edit"));

        f.editor->textCursor().insertText(QStringLiteral("x")); // a later step is not the line edit
        QCOMPARE(f.editor->undoActionName(), QString());
    }

    void undoMenuItemNamesTheLineEdit() {
        Fixture f;
        // The window has to be on screen before a context menu can be opened over it and found as
        // the active popup.
        QVERIFY(QTest::qWaitForWindowExposed(f.editor.get()));
        const TextRange line1 = f.resolve({1});
        QVERIFY(std::holds_alternative<TextRange>(
            f.target.replaceRange(line1, QStringLiteral("Seen today.\n"), QStringLiteral("Seen in clinic.\n"))));
        QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10}, f.editor->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(f.editor->viewport(), &event);
        // activePopupWidget finds only a popup that is open, so the menu must still be showing
        // when sendEvent returns.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts.append(action->text());
        // The ampersand marks the keyboard mnemonic and is part of the action's text. On failure
        // the message lists the texts that were found.
        QVERIFY2(texts.contains(QStringLiteral("&Undo Line Edit")), qPrintable(texts.join(u'|')));
        menu->close();
    }

    void emptyReplacementDeletesTheLineWithoutFlash() {
        Fixture f;
        const TextRange line2 = f.resolve({2});
        const LineEditResult result = f.target.replaceRange(line2, QStringLiteral("Chest clear.\n"), QString());
        // Success is a range of length 0 at the start of the deleted line. With nothing inserted
        // there is nothing to flash, and the caret goes to 12, where "BP" now begins.
        QCOMPARE(std::get<TextRange>(result), (TextRange{line2.location, 0}));
        QCOMPARE(f.editor->text(), QStringLiteral("Seen today.\nBP 120/80.\nPlan rest.\nReview 2/52."));
        QCOMPARE(f.editor->textCursor().position(), line2.location);
        QCOMPARE(f.editor->flashedRange(), std::optional<TextRange>());
    }

    void staleOrRefusedReplacementChangesNothing_data() {
        QTest::addColumn<TextRange>("range");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("readOnly");
        // {12, 13} is "Chest clear." with its break, so the range itself is valid and only the
        // expected text differs.
        QTest::newRow("the range's text changed meanwhile")
            << TextRange{12, 13} << QStringLiteral("Chest unclear.") << false;
        // The note is 59 units long, so this range must be rejected before any text is taken from
        // it.
        QTest::newRow("the range runs past the end") << TextRange{60, 10} << QStringLiteral("Review 2/52.") << false;
        // Range and expected text both match here, so the read-only state alone causes the
        // refusal.
        QTest::newRow("the editor refuses changes") << TextRange{12, 13} << QStringLiteral("Chest clear.\n") << true;
    }
    void staleOrRefusedReplacementChangesNothing() {
        QFETCH(TextRange, range);
        QFETCH(QString, expected);
        QFETCH(bool, readOnly);
        Fixture f;
        f.editor->setReadOnly(readOnly);
        // A selection other than the default caret makes it visible if a refused replacement moves
        // the cursor.
        f.editor->selectRange({0, 4});
        // The spy is created after the setup, so it counts only what the replacement emits.
        QSignalSpy edits(f.editor.get(), &NativeTextEditor::textEdited);
        const LineEditError error = errorOf(f.target.replaceRange(range, expected, QStringLiteral("new")));
        // All three causes give the same error, so a caller cannot tell a read-only editor from an
        // outdated range.
        QCOMPARE(error, LineEditError::noteChanged());
        QCOMPARE(f.editor->text(), fiveLines);
        QCOMPARE(f.editor->textCursor().selectionStart(), 0);
        QCOMPARE(f.editor->textCursor().selectionEnd(), 4);
        QVERIFY(!f.editor->document()->isUndoAvailable());
        QCOMPARE(edits.count(), 0);
    }

    void revealSelectsAndFlashes() {
        // 200 short lines push the target line, number 201, far below the 300 pixel window, so
        // revealing it has to scroll.
        Fixture f(QString(QStringLiteral("filler line\n")).repeated(200) + QStringLiteral("the target line"));
        QVERIFY(QTest::qWaitForWindowExposed(f.editor.get()));
        const TextRange last = f.resolve({201});
        f.target.revealRange(last);
        QCOMPARE(f.editor->textCursor().selectedText(), QStringLiteral("the target line"));
        QCOMPARE(f.editor->flashedRange(), std::optional<TextRange>(last));
        QVERIFY(f.editor->visibleLineNumbers().last().number == 201); // scrolled down to it

        f.editor.reset();
        f.target.revealRange(last); // no editor: nothing happens
    }
};

QTEST_MAIN(TestEditorEditTarget)
#include "TestEditorEditTarget.moc"
