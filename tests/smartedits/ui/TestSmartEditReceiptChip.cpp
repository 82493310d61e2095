// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/AccessibleTree.h"
#include "smartedits/ui/SmartEditReceiptChip.h"
#include "support/SmartEditFixture.h"
#include "support/UnnamedControls.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// A receipt for one edit that changed one place. hasAutoExpanded is left unset, which is what lets
// the chip open its popover by itself; tests that want it closed at first set the flag or clear
// the entries.
SmartEditReceipt firstApplication() {
    const SmartEdit edit =
        test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
    SmartEditReceipt receipt;
    receipt.chain = {edit};
    receipt.entries = {{QUuid::createUuid(),
                        edit.id,
                        edit.name,
                        {{QStringLiteral("mm Hg"), QStringLiteral("mmHg"), std::nullopt}},
                        true}};
    receipt.sourceText = QStringLiteral("120/80 mm Hg");
    receipt.appliedText = QStringLiteral("120/80 mmHg");
    return receipt;
}

// Collects labels at any depth, hidden ones included, so a match proves that the text was built,
// not that it can be seen.
QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

class TestSmartEditReceiptChip : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child. Resetting the window in cleanup() deletes the chip too, so
    // this pointer is good only between init() and cleanup().
    SmartEditReceiptChip* m_chip = nullptr;

private Q_SLOTS:
    // Installed once, before any widget exists, because the last test looks its popover up in the
    // accessibility tree.
    void initTestCase() { AccessibleTree::install(); }

    // Each test gets a new window and chip, so no popover state or pending signal carries over. If
    // the window is never exposed, Qt Test skips the test function.
    void init() {
        m_window = std::make_unique<QWidget>();
        m_chip = new SmartEditReceiptChip(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void aFirstApplicationOpensOnceAndOffersUndo() {
        QSignalSpy appeared(m_chip, &SmartEditReceiptChip::appeared);
        QSignalSpy undo(m_chip, &SmartEditReceiptChip::undoRequested);
        QSignalSpy disable(m_chip, &SmartEditReceiptChip::disableRequested);
        const QUuid version = QUuid::createUuid();
        SmartEditReceipt receipt = firstApplication();
        // The last argument says whether the note still stands as the edits left it. With true,
        // Undo is enabled; anEditedNoteDisablesUndoButNotTurningOff() passes false.
        m_chip->present(version, receipt, true);
        QVERIFY(m_chip->isVisible());
        QCOMPARE(m_chip->text(), QStringLiteral("1 SmartEdit applied"));
        QCOMPARE(m_chip->toolTip(), QStringLiteral("See what your SmartEdits changed in this note"));
        QVERIFY(m_chip->isExpanded());
        QVERIFY(m_chip->popoverContent()->findChild<QLabel*>(QStringLiteral("newBadge")));
        QVERIFY(labelTexts(m_chip->popoverContent()).contains(QStringLiteral("mm Hg → mmHg")));
        // wait() succeeds only if the signal arrives while it is waiting, so appeared has to come
        // later from the event loop and not from inside present().
        QVERIFY(appeared.wait(1000));
        QCOMPARE(appeared.first().first().value<QUuid>(), version);

        // Shown again for the same version (the workspace marked the receipt): the popover stays open.
        receipt.hasAutoExpanded = true;
        m_chip->present(version, receipt, true);
        QVERIFY(m_chip->isExpanded());
        // Looked up after the second present(), so the button belongs to the popover content as it
        // stands now.
        auto* undoButton = m_chip->popoverContent()->findChild<QPushButton*>(QStringLiteral("undoSmartEdit"));
        QVERIFY(undoButton && undoButton->isEnabled());
        QTest::mouseClick(undoButton, Qt::LeftButton);
        QCOMPARE(undo.size(), 1);
        QCOMPARE(undo.first().first().value<QUuid>(), version);
        // The signal carries the version first and the whole entry last, which tells the receiver
        // which change to take back in which version.
        QCOMPARE(undo.first().last().value<SmartEditReceiptEntry>(), receipt.entries.first());
        QTest::mouseClick(m_chip->popoverContent()->findChild<QPushButton*>(QStringLiteral("turnOffSmartEdit")),
                          Qt::LeftButton);
        QCOMPARE(disable.size(), 1);

        // Another version and back: a newly shown chip, closed, and the marked receipt no longer opens it.
        m_chip->dismiss();
        QVERIFY(!m_chip->isVisible());
        // The version is the same as before, but dismiss() came in between, so this counts as a
        // new appearance. hasAutoExpanded is now true, so the popover stays closed.
        m_chip->present(version, receipt, true);
        QVERIFY(!m_chip->isExpanded());
        QVERIFY(appeared.wait(1000));
        // Exactly two: one for the first showing and one after dismiss(). The repeated present()
        // for the visible chip added none.
        QCOMPARE(appeared.size(), 2);
    }

    void anEditedNoteDisablesUndoButNotTurningOff() {
        SmartEditReceipt receipt = firstApplication();
        // Marked as already opened, so the popover starts closed and the click below has to open
        // it.
        receipt.hasAutoExpanded = true;
        m_chip->present(QUuid::createUuid(), receipt, false);
        QVERIFY(!m_chip->isExpanded());
        QTest::mouseClick(m_chip, Qt::LeftButton);
        QVERIFY(m_chip->isExpanded());
        QVERIFY(!m_chip->popoverContent()->findChild<QPushButton*>(QStringLiteral("undoSmartEdit"))->isEnabled());
        QVERIFY(m_chip->popoverContent()->findChild<QPushButton*>(QStringLiteral("turnOffSmartEdit"))->isEnabled());
        QVERIFY(labelTexts(m_chip->popoverContent())
                    .contains(QStringLiteral("You've edited this note since, so undo isn't available.")));
    }

    void nothingMatchedListsTheRulesWithoutADivider() {
        SmartEditReceipt receipt = firstApplication();
        // The chain still holds its one edit. The "1" in the chip's text therefore can't come from
        // the entries, which are now empty.
        receipt.entries.clear();
        receipt.appliedText = receipt.sourceText;
        m_chip->present(QUuid::createUuid(), receipt, true);
        QCOMPARE(m_chip->text(), QStringLiteral("1 SmartEdit — nothing matched"));
        // hasAutoExpanded is still unset here, yet the chip stays closed: a run that changed
        // nothing doesn't open the popover.
        QVERIFY(!m_chip->isExpanded());
        QTest::mouseClick(m_chip, Qt::LeftButton);
        const QStringList texts = labelTexts(m_chip->popoverContent());
        QVERIFY(texts.contains(QStringLiteral("Ran, but found nothing to change")));
        QVERIFY(texts.contains(QStringLiteral("Replace “mm Hg” with “mmHg”")));
        // With no applied entries above the list of rules there is nothing to divide, and nothing
        // to undo either.
        QCOMPARE(m_chip->popoverContent()->findChildren<QFrame*>(QStringLiteral("receiptDivider")).size(), 0);
        QCOMPARE(m_chip->popoverContent()->findChildren<QPushButton*>(QStringLiteral("undoSmartEdit")).size(), 0);
        // Pressing the chip again closes it.
        QTest::mouseClick(m_chip, Qt::LeftButton);
        QVERIFY(!m_chip->isExpanded());
    }

    void theOpenPopoverIsANamedWindowWithNamedControls() {
        m_chip->present(QUuid::createUuid(), firstApplication(), true);
        QVERIFY(m_chip->isExpanded());
        // The popover is a top-level window of its own, so it has to be exposed separately from
        // m_window before the tree is searched.
        QWidget* popover = m_chip->popoverContent()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popover));

        QAccessibleInterface* shown = test::windowInTree(popover);
        QVERIFY2(shown, "the open popover is not in the tree");
        QCOMPARE(shown->role(), QAccessible::Window);
        QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("SmartEdits applied"));
        const test::ReachedControls controls = test::reachedControls(shown);
        // Without this lower bound the next check would pass on a popover in which no control was
        // reached at all.
        QVERIFY(controls.reached >= 2); // Undo and Turn off at least
        QVERIFY2(controls.indistinct.isEmpty(), qPrintable(controls.indistinct.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestSmartEditReceiptChip)
#include "TestSmartEditReceiptChip.moc"
