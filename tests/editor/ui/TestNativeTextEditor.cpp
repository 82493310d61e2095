// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/NativeTextEditor.h"

#include "core/Settings.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/MicCaretIndicator.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

/// The context menu the editor pops up at its centre; closed and deleted by the caller's scope.
QMenu* openContextMenu(QPlainTextEdit& editor) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, editor.viewport()->rect().center(),
                            editor.viewport()->mapToGlobal(editor.viewport()->rect().center()));
    QApplication::sendEvent(editor.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

} // namespace

class TestNativeTextEditor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void hostTextMovesTheUnboundCaret_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("expected");
        QTest::newRow("caret at the end follows the appended text")
            << QStringLiteral("Chest clear.") << 12 << QStringLiteral("Chest clear. Abdomen soft.") << 26;
        QTest::newRow("caret inside stays") << QStringLiteral("Chest clear.") << 5 << QStringLiteral("Chest clear. More.") << 5;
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
        editor.setText(before);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(caret);
        editor.setTextCursor(cursor);

        editor.setText(after);
        QCOMPARE(editor.text(), after);
        QCOMPARE(editor.textCursor().position(), expected);
        QCOMPARE(edits.count(), 0); // the host's own text is not reported back
        QCOMPARE(carets.count(), 0); // nor a caret without a binding
    }

    void boundCaretFollowsTheBindingClamped_data() {
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 3 << 3;
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("beyond the end") << 99 << 10;
    }
    void boundCaretFollowsTheBindingClamped() {
        QFETCH(int, bound);
        QFETCH(int, expected);
        NativeTextEditor editor;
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
        QCOMPARE(textWrites, 3);
        QCOMPARE(hostCursor, 12);
        QCOMPARE(cursorWrites, 0); // each caret move came with its text

        editor.moveCursor(QTextCursor::Left);
        QCOMPARE(hostCursor, 11);
        QCOMPARE(cursorWrites, 1);
        QVERIFY(editor.document()->isUndoAvailable()); // the echo did not reset the text and its history

        // The host moves the caret: the editor follows and reports nothing back.
        const int writesBefore = cursorWrites;
        hostCursor = 2;
        editor.setCursorLocation(hostCursor);
        QCOMPARE(editor.textCursor().position(), 2);
        QCOMPARE(cursorWrites, writesBefore);
    }

    void textKeepsEveryCharacter() {
        NativeTextEditor editor;
        const QString note = QStringLiteral("5\u00A0mg\nnext\u2028line\n");
        editor.setText(note);
        QCOMPARE(editor.text(), note);
        QSignalSpy edits(&editor, &NativeTextEditor::textEdited);
        editor.setText(note);
        QCOMPARE(edits.count(), 0);
    }

    void recordingSwapsTheCaretForAMarkerThatLetsClicksThrough() {
        NativeTextEditor editor;
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setText(QStringLiteral("The patient reports\nchest pain"));
        const int normalWidth = editor.cursorWidth();
        QVERIFY(normalWidth > 0);

        editor.setRecording(true);
        QCOMPARE(editor.cursorWidth(), 0);
        MicCaretIndicator* marker = editor.caretIndicator();
        QVERIFY(marker && marker->isVisible());
        const QRect caret = editor.cursorRect();
        QCOMPARE(marker->x(), caret.left() - 3);
        QVERIFY(std::abs(marker->geometry().center().y() - caret.center().y()) <= 1);
        QCOMPARE(editor.viewport()->childAt(marker->geometry().center()), nullptr);

        // The marker follows the caret.
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(0);
        editor.setTextCursor(cursor);
        QCOMPARE(marker->x(), editor.cursorRect().left() - 3);

        editor.setRecording(false);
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
        const int textLeft = editor.viewport()->x();

        settings.setValue(SettingsKeys::editorShowLineNumbers, true);
        QVERIFY(editor.showsLineNumbers() && ruler->isVisible());
        QCOMPARE(editor.viewport()->x(), textLeft + ruler->thickness());
        QCOMPARE(editor.lineNumberRuler(), ruler);

        settings.setValue(SettingsKeys::editorShowLineNumbers, false);
        QVERIFY(!ruler->isVisible());
        QCOMPARE(editor.viewport()->x(), textLeft);

        settings.setValue(SettingsKeys::dictationFontSize, 21.0);
        settings.setValue(SettingsKeys::dictationFontDesign, QStringLiteral("monospaced"));
        QCOMPARE(editor.font().pointSizeF(), 21.0);
        QVERIFY(QFontInfo(editor.font()).fixedPitch());
    }

    void contextMenuOffersSmartEditCapture() {
        NativeTextEditor editor;
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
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
            QCOMPARE(actionTexts(menu).mid(0, 2),
                     (QStringList{QStringLiteral("Save as SmartEdit… (select some text first)"), QStringLiteral("--")}));
            QVERIFY(!menu->actions().first()->isEnabled());
            menu->close();
        }

        editor.selectRange({6, 14}); // "rest\nand fluids" spans a line break
        QMenu* menu = openContextMenu(editor);
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu).mid(0, 2), (QStringList{QStringLiteral("Save as SmartEdit…"), QStringLiteral("--")}));
        menu->actions().first()->trigger();
        QCOMPARE(captured, QStringList{QStringLiteral("rest\nand fluid")});
        menu->close();
    }
};

QTEST_MAIN(TestNativeTextEditor)
#include "TestNativeTextEditor.moc"
