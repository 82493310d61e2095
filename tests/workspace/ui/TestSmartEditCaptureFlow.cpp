// SPDX-License-Identifier: GPL-3.0-or-later
// From the note's context menu to a saved smart edit applied to that note, and back through the receipt chip's
// undo, through the real views and store.
#include "editor/ui/MarkdownRenderedView.h"
#include "editor/ui/NativeTextEditor.h"
#include "platform/ui/Popover.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditStore.h"
#include "smartedits/ui/SmartEditReceiptChip.h"
#include "smartedits/ui/SmartEditSaveSheet.h"
#include "support/NoteSessionFixture.h"
#include "support/SmartEditFixture.h"
#include "workspace/SmartEditCapture.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vantrel;

namespace {

// A whole workspace on a note session and a sealed smart edit store. The view is declared last, so
// it is destroyed before the store it holds a pointer to and before the session in the base class.
struct Fixture : test::NoteSessionFixture {
    test::SealedSmartEditStore sealed;
    std::unique_ptr<WorkspaceView> view;

    // Opening the store is only begun here, so a test that saves has to wait until isLoading() is
    // false. The view exists before the note is shown and so picks the note up from the session.
    explicit Fixture(const QString& body) {
        sealed.beginOpening();
        WorkspaceView::Commands commands;
        commands.smartEdits = sealed.store.get();
        commands.promptLibrary = [] { return QList<PromptPreset>{}; };
        view = std::make_unique<WorkspaceView>(session, settings, std::move(commands));
        showNote(body);
        view->resize(900, 700);
        view->show();
    }
    /// Right-clicks `textView` and picks the capture item; the sheet it opened, or null.
    SmartEditSaveSheet* captureFrom(QAbstractScrollArea* textView) {
        const QPoint centre = textView->viewport()->rect().center();
        // The event goes straight to the viewport, which receives mouse input for a scroll area,
        // with the same point in local and global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, textView->viewport()->mapToGlobal(centre));
        QApplication::sendEvent(textView->viewport(), &event);
        // The menu can be found here only if it was opened without blocking; sendEvent would not
        // return while a menu ran its own loop.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The capture item is expected first, with a separator right after it. Any other menu
        // gives null, so the wrong item is not triggered.
        if (!menu || menu->actions().size() < 2 || !menu->actions().at(1)->isSeparator())
            return nullptr;
        menu->actions().first()->trigger();
        // trigger() runs the action without closing the menu, which would otherwise remain the
        // active popup.
        menu->close();
        return view->findChild<SmartEditSaveSheet*>();
    }
    // Waits for two things: the sheet to be deleted, which turns the QPointer null, and the store
    // to finish writing. Returns false if either is still outstanding after 60 seconds.
    bool saveAndWait(SmartEditSaveSheet* sheet) {
        QPointer<SmartEditSaveSheet> open(sheet);
        sheet->findChild<QPushButton*>(QStringLiteral("save"))->click();
        return QTest::qWaitFor([&] { return !open && !sealed.store->isSaving(); }, 60000);
    }
};

} // namespace

// Runs a smart edit from a selected passage to its outcome, once saved and once cancelled. The
// Fixture opens the context menu and returns the sheet, the test reads the sheet's draft, and the
// results are read from the session, the store and the receipt chip. A saved edit must change the
// note, the store and the receipt together; a cancelled one must leave all three as they were.
class TestSmartEditCaptureFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesFromTheEditorAppliesToTheNoteAndUndoes() {
        const QString note = QStringLiteral("Seen today.\nBP: not recorded\nReview in two weeks");
        Fixture f(note);
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        QVERIFY(QTest::qWaitFor([&] { return !f.sealed.store->isLoading(); }, 60000));
        NativeTextEditor* editor = f.view->notePanel()->versionEditor();
        QVERIFY(editor->isVisible());
        // "Seen today." fills positions 0 to 10 and its line break is 11, so the second line
        // starts at 12 and is 16 characters long.
        editor->selectRange({12, 16}); // "BP: not recorded"

        SmartEditSaveSheet* sheet = f.captureFrom(editor);
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->model().draft().selection, QStringLiteral("BP: not recorded"));
        QVERIFY(sheet->findChild<QCheckBox*>(QStringLiteral("applyNow"))->isChecked());
        QVERIFY(f.saveAndWait(sheet));

        // The edit removes the line together with its line break; taking only the text would leave
        // an empty line between the other two.
        QCOMPARE(f.body(), QStringLiteral("Seen today.\nReview in two weeks"));
        QCOMPARE(f.sealed.store->items().size(), 1);
        QCOMPARE(f.sealed.store->items().first().stats.appliedCount, 1);
        QVERIFY(f.session.smartEditReceipts().contains(f.versionId));
        // The receipt names the edit that was just saved, which ties the change in the note to its
        // item in the store.
        QCOMPARE(f.session.smartEditReceipts().value(f.versionId).chain.first().id, f.sealed.store->items().first().id);
        QCOMPARE(f.session.selectedVersionId(), std::optional(f.versionId)); // rewritten in place, no new version
        QCOMPARE(f.session.versions().size(), 1);
        QVERIFY(!f.view->smartEditCapture()->pending());

        // The chip shows what the new edit did, without opening by itself: the clinician has just seen it.
        SmartEditReceiptChip* chip = f.view->notePanel()->receiptChip();
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->text(), QStringLiteral("1 SmartEdit applied"));
        QVERIFY(!chip->isExpanded());
        // The undo button is looked up only after this click has expanded the chip's popover.
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(chip->isExpanded());
        auto* undo = chip->popover()->findChild<QPushButton*>(QStringLiteral("undoSmartEdit"));
        QVERIFY(undo && undo->isEnabled());
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(f.body(), note);
        // The session has the old text at once, while the editor is given time to follow it.
        QTRY_COMPARE(editor->toPlainText(), note);
        QCOMPARE(chip->text(), QStringLiteral("1 SmartEdit undone"));
        // Undoing is also recorded in the store, which saves again; the wait lets that write end
        // before the fixture is destroyed.
        QVERIFY(QTest::qWaitFor([&] { return !f.sealed.store->isSaving(); }, 60000));
        QCOMPARE(f.sealed.store->items().first().stats.revertedCount, 1);
    }

    void capturesFromTheRenderedNoteAndCancels() {
        Fixture f(QStringLiteral("## Plan\n- rest and fluids\n\n## Follow-up\nReview in clinic"));
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        MarkdownRenderedView* rendered = f.view->notePanel()->renderedView();
        QVERIFY(rendered->isVisible());
        // find() returns a cursor with the match selected. The first "Plan" in the rendered text
        // is the heading, so that word alone becomes the passage to capture.
        rendered->setTextCursor(rendered->document()->find(QStringLiteral("Plan")));

        SmartEditSaveSheet* sheet = f.captureFrom(rendered);
        QVERIFY(sheet);
        // The passage lost its markup in the rendered view; the proposal is for the raw heading line.
        QCOMPARE(sheet->model().draft().selection, QStringLiteral("## Plan"));
        QCOMPARE(sheet->model().name, QStringLiteral("Remove the Plan heading"));
        QPointer<SmartEditSaveSheet> open(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Escape must delete the sheet and not merely hide it, since the QPointer turns null only
        // on deletion.
        QVERIFY(QTest::qWaitFor([&] { return !open; }));
        QVERIFY(f.sealed.store->items().isEmpty());
        QCOMPARE(f.body(), QStringLiteral("## Plan\n- rest and fluids\n\n## Follow-up\nReview in clinic"));
        QVERIFY(!f.session.smartEditReceipts().contains(f.versionId));
    }
};

QTEST_MAIN(TestSmartEditCaptureFlow)
#include "TestSmartEditCaptureFlow.moc"
