// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "actions/BuiltInActions.h"
#include "actions/ui/ActionsSettingsTab.h"
#include "core/Settings.h"
#include "platform/ui/SegmentedControl.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

// Drives the actions settings tab with real clicks and key presses, then checks both its widgets
// and the ActionStore behind it. QTest calls init() before each test function and each data row,
// which builds a new settings file and store, so saved edits do not carry over. A test that needs
// another starting state updates the store before it creates the tab. Edits stay in the tab's
// drafts until they are saved, which is why tests look at the store as well as at the editors.
class TestActionsSettingsTab : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    // Built on *m_settings and declared after it, so it is destroyed first when the test object
    // goes.
    std::unique_ptr<ActionStore> m_store;

    // Takes the picker's child buttons to be in segment order, and the index must be in range
    // because at() asserts. The index counts the segments shown, so a disabled action shifts those
    // after it.
    QPushButton* chooseSegment(ActionsSettingsTab& tab, int index) {
        auto* segment = tab.actionPicker()->findChildren<QPushButton*>().at(index);
        QTest::mouseClick(segment, Qt::LeftButton);
        return segment;
    }

    // Finds the button by its destructive role instead of its label; null when the box has none.
    QPushButton* resetButtonOf(QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }

private Q_SLOTS:
    void init() {
        // A random name per call keeps the files apart within the one temporary folder, which
        // lasts as long as the test object.
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_store = std::make_unique<ActionStore>(*m_settings);
    }

    void showsTheReferralAndEnablesSaveOnlyForAnEdit() {
        ActionsSettingsTab tab(*m_store);
        tab.show();
        QCOMPARE(tab.actionPicker()->count(), 3);
        QCOMPARE(tab.actionPicker()->currentIndex(), 0);
        QCOMPARE(tab.detectionEditor()->toPlainText(), builtInActions().at(0).detectionDescription);
        QVERIFY(tab.generationEditor()->isVisible());
        QVERIFY(!tab.checklistNote()->isVisible());
        QVERIFY(tab.fidelityNote()->isVisible());
        QVERIFY(!tab.saveButton()->isEnabled());

        // With the cursor at the end, Backspace removes exactly the typed X. Save must then be
        // disabled again, so it has to follow the difference from the saved text, not the mere
        // fact that a key was pressed.
        tab.detectionEditor()->moveCursor(QTextCursor::End);
        QTest::keyClick(tab.detectionEditor(), Qt::Key_X);
        QVERIFY(tab.saveButton()->isEnabled());
        QTest::keyClick(tab.detectionEditor(), Qt::Key_Backspace);
        QVERIFY(!tab.saveButton()->isEnabled());

        QTest::keyClicks(tab.generationEditor(), u"Be brief. "_s);
        tab.saveButton()->click();
        QVERIFY(!tab.saveButton()->isEnabled());
        QVERIFY(m_store->enabledAction(u"referral"_s)->generationPrompt.startsWith(u"Be brief. "_s));
    }

    void checklistNoteOnlyForChecklists_data() {
        QTest::addColumn<int>("segment");
        QTest::addColumn<bool>("generation");
        QTest::addColumn<bool>("checklistNote");
        // The three kinds differ in two widgets: a document shows the generation editor, a
        // checklist shows the note instead, and a search shows neither.
        QTest::newRow("referral (document)") << 0 << true << false;
        QTest::newRow("followUp (checklist)") << 1 << false << true;
        QTest::newRow("literatureReview (search)") << 2 << false << false;
    }
    void checklistNoteOnlyForChecklists() {
        QFETCH(int, segment);
        QFETCH(bool, generation);
        QFETCH(bool, checklistNote);
        ActionsSettingsTab tab(*m_store);
        tab.show();
        chooseSegment(tab, segment);
        QCOMPARE(tab.drafts().selectedId(), builtInActions().at(segment).id);
        QCOMPARE(tab.generationEditor()->isVisible(), generation);
        QCOMPARE(tab.checklistNote()->isVisible(), checklistNote);
        QVERIFY(tab.fidelityNote()->isVisible());
    }

    void switchingWithUnsavedEditsAsksFirst() {
        ActionsSettingsTab tab(*m_store);
        tab.show();
        const QString referral = builtInActions().at(0).detectionDescription;
        // The cursor is still at the start of the text, so the words land in front of the
        // description, as the later comparisons expect.
        QTest::keyClicks(tab.detectionEditor(), u"kept "_s);
        chooseSegment(tab, 1);
        QVERIFY(tab.unsavedQuestion()->isVisible());
        QCOMPARE(tab.drafts().selectedId(), u"referral"_s);
        // While the question is open the picker must go back to the old segment, or it would
        // disagree with the action still being edited.
        QCOMPARE(tab.actionPicker()->currentIndex(), 0);
        tab.keepEditingButton()->click();
        QVERIFY(!tab.unsavedQuestion()->isVisible());
        QCOMPARE(tab.detectionEditor()->toPlainText(), u"kept "_s + referral);

        chooseSegment(tab, 1);
        tab.discardButton()->click();
        QVERIFY(!tab.unsavedQuestion()->isVisible());
        QCOMPARE(tab.drafts().selectedId(), u"followUp"_s);
        QCOMPARE(tab.actionPicker()->currentIndex(), 1);
        chooseSegment(tab, 0); // nothing unsaved: no question
        QVERIFY(!tab.unsavedQuestion()->isVisible());
        QCOMPARE(tab.detectionEditor()->toPlainText(), referral);

        QTest::keyClicks(tab.detectionEditor(), u"saved "_s);
        chooseSegment(tab, 2);
        // One click does both steps: it saves the referral, then moves on to the segment that
        // raised the question.
        tab.saveAndLeaveButton()->click();
        QCOMPARE(tab.drafts().selectedId(), builtInActions().at(2).id);
        QCOMPARE(m_store->enabledAction(u"referral"_s)->detectionDescription, u"saved "_s + referral);
        QVERIFY(!tab.saveButton()->isEnabled());
    }

    void resetAsksFirst() {
        // The stored edit is on followUp while the tab opens on the referral, so the test shows
        // that a reset reaches actions other than the selected one.
        ActionDefinition edited = builtInActions().at(1);
        edited.detectionDescription = u"edited"_s;
        m_store->update(edited);
        ActionsSettingsTab tab(*m_store);
        tab.show();

        // Returns while the question is still open, which lets the test click its buttons.
        QMessageBox* question = tab.confirmReset();
        QCOMPARE(question->text(), u"Reset all actions to the Vantrel defaults?"_s);
        question->button(QMessageBox::Cancel)->click();
        QCOMPARE(m_store->enabledAction(u"followUp"_s)->detectionDescription, u"edited"_s);

        // Leaves an unsaved draft as well, so the reset has to clear the editor and not just the
        // store.
        QTest::keyClicks(tab.detectionEditor(), u"unsaved "_s);
        tab.resetButton()->click();
        QMessageBox* again = tab.findChild<QMessageBox*>();
        QVERIFY(again);
        resetButtonOf(again)->click();
        QCOMPARE(m_store->items(), builtInActions());
        QCOMPARE(tab.detectionEditor()->toPlainText(), builtInActions().at(0).detectionDescription);
        QVERIFY(!tab.saveButton()->isEnabled());
    }

    void emptyWhenNoEnabledActionHasTheId() {
        ActionDefinition referral = builtInActions().at(0);
        referral.enabled = false;
        m_store->update(referral);
        ActionsSettingsTab tab(*m_store);
        tab.show();
        QCOMPARE(tab.actionPicker()->count(), 2);
        // There is no fallback to the first remaining action: with the referral disabled nothing
        // is selected until the user picks a segment.
        QCOMPARE(tab.actionPicker()->currentIndex(), -1);
        QVERIFY(!tab.detectionEditor()->isVisible());
        QVERIFY(!tab.saveButton()->isEnabled());
        // Segment 0 is followUp now, because the picker lists enabled actions only.
        chooseSegment(tab, 0);
        QCOMPARE(tab.drafts().selectedId(), u"followUp"_s);
        QVERIFY(tab.detectionEditor()->isVisible());
    }
};

QTEST_MAIN(TestActionsSettingsTab)
#include "TestActionsSettingsTab.moc"
