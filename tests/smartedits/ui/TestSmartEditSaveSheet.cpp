// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditSaveSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// The result is dereferenced unchecked, so a test may only pass a selection that makes a draft.
// isLocal picks the provider, which decides whether the on-device warning can appear.
SmartEditSuggestion::Draft draftFor(const QString& selection, const QString& note, bool isLocal = false) {
    return *SmartEditSuggestion::makeDraft(selection, note, QUuid::createUuid(), std::nullopt,
                                           isLocal ? EnhanceProviderID::localModel : EnhanceProviderID::bedrock);
}

// "BP: not recorded" occurs once, which gives the "1 place" in the feedback text. The HR line
// shares its ending but doesn't count as a match.
const QString note = QStringLiteral("Seen today.\nBP: not recorded\nHR: not recorded\nPlan: rest");

// Finds by type and object name together and gives null if either differs. Tests use that null to
// check that a control was never built.
template <class T>
T* child(QWidget& sheet, const char* name) {
    return sheet.findChild<T*>(QString::fromLatin1(name));
}

// isVisibleTo() asks whether the widget would show if the sheet did, so it also works before the
// sheet is exposed. False can mean hidden or not there at all.
bool shown(QWidget& sheet, const char* name) {
    QWidget* widget = child<QWidget>(sheet, name);
    return widget && widget->isVisibleTo(&sheet);
}

} // namespace

class TestSmartEditSaveSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rewritingNeedsWordingBeforeItSaves() {
        SmartEditSaveSheet sheet(draftFor(QStringLiteral("BP: not recorded"), note));
        QSignalSpy saves(&sheet, &SmartEditSaveSheet::saveRequested);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(520, 620));
        QVERIFY(sheet.isModal());
        QCOMPARE(child<QLineEdit>(sheet, "name")->text(), QStringLiteral("Remove “BP: not recorded”"));
        QCOMPARE(child<QLabel>(sheet, "feedbackText")->text(), QStringLiteral("Would remove 1 place in this note."));
        QVERIFY(shown(sheet, "applyNow"));
        QVERIFY(!shown(sheet, "instruction"));

        // The suggested name follows the chosen option, from "Remove …" to "Rewrite …", as long as
        // nobody has typed one.
        child<QPushButton>(sheet, "option2")->click(); // "Rewrite this text"
        QCOMPARE(child<QLineEdit>(sheet, "name")->text(), QStringLiteral("Rewrite “BP: not recorded”"));
        QVERIFY(shown(sheet, "replacement"));
        QCOMPARE(child<QLabel>(sheet, "feedbackText")->text(),
                 QStringLiteral("Type the new wording to finish this SmartEdit."));
        QVERIFY(!shown(sheet, "applyNow"));
        QVERIFY(!child<QPushButton>(sheet, "save")->isEnabled());
        QTest::keyClick(&sheet, Qt::Key_Return); // the disabled default button does nothing
        QCOMPARE(saves.count(), 0);

        child<QLineEdit>(sheet, "replacement")->setFocus();
        // The spaces are deliberate: replacement text is kept exactly as typed, and the saved rule
        // below must hold " Kg " with both of them.
        QTest::keyClicks(child<QLineEdit>(sheet, "replacement"), QStringLiteral(" Kg "));
        QVERIFY(shown(sheet, "applyNow"));
        QVERIFY(child<QPushButton>(sheet, "save")->isEnabled());
        QTest::keyClick(child<QLineEdit>(sheet, "replacement"), Qt::Key_Return);
        // One press of Return in the field must save once, not once for the field and again for
        // the default button.
        QCOMPARE(saves.count(), 1);
        const auto edit = saves.first().at(0).value<SmartEdit>();
        QCOMPARE(edit.rule, std::optional(DeterministicRule{LiteralMatcher{QStringLiteral("BP: not recorded")},
                                                            ReplaceAction{QStringLiteral(" Kg ")}, std::nullopt}));
        // The second signal argument is the apply-now choice, still ticked here.
        QCOMPARE(saves.first().at(1).toBool(), true);
        QVERIFY(sheet.isVisible()); // the presenter closes it
    }

    void askTheModelSendsNoApplyNow() {
        SmartEditSaveSheet sheet(draftFor(QStringLiteral("BP: not recorded"), note, true));
        QSignalSpy saves(&sheet, &SmartEditSaveSheet::saveRequested);
        sheet.open();
        // The local model alone doesn't bring up the warning; it appears once the edit depends on
        // the model to follow an instruction.
        QVERIFY(!shown(sheet, "onDeviceWarning"));
        child<QPushButton>(sheet, "tier-directive")->click();
        QVERIFY(shown(sheet, "onDeviceWarning"));
        QVERIFY(shown(sheet, "instruction"));
        QVERIFY(!shown(sheet, "feedback"));
        QVERIFY(!shown(sheet, "applyNow"));
        // The box is hidden but keeps its tick. The false sent with the signal at the end
        // therefore comes from the chosen tier, not from the state of the box.
        QVERIFY(child<QCheckBox>(sheet, "applyNow")->isChecked());
        child<QCheckBox>(sheet, "global")->click();
        QCOMPARE(child<QLabel>(sheet, "scopeExplanation")->text(),
                 QStringLiteral("Runs on every note, whichever prompt you use."));
        child<QPushButton>(sheet, "save")->click();
        QCOMPARE(saves.count(), 1);
        const auto edit = saves.first().at(0).value<SmartEdit>();
        QCOMPARE(edit.tier, SmartEditTier::directive);
        // The draft did offer a rule; choosing the model leaves it out of the saved edit.
        QVERIFY(!edit.rule);
        QCOMPARE(edit.scope, SmartEditScope::global());
        QCOMPARE(saves.first().at(1).toBool(), false);
    }

    void aDraftWithoutRulesOffersOnlyTheModel() {
        // This selection spans two lines and yields no rule, so the sheet has no choice of tier to
        // offer. In the suggested name the line break becomes a space.
        SmartEditSaveSheet sheet(draftFor(QStringLiteral("Seen today.\nBP: not recorded"), note));
        sheet.open();
        QVERIFY(child<QPushButton>(sheet, "tier-directive"));
        QVERIFY(!child<QPushButton>(sheet, "tier-deterministic"));
        QVERIFY(!shown(sheet, "option0"));
        QCOMPARE(child<QLineEdit>(sheet, "name")->text(), QStringLiteral("Avoid “Seen today. BP: not recorded”"));
        // An instruction of only spaces counts as empty, and without a rule there would be nothing
        // to save.
        child<QPlainTextEdit>(sheet, "instruction")->setPlainText(QStringLiteral("  "));
        QVERIFY(!child<QPushButton>(sheet, "save")->isEnabled());
    }

    void neverClosesItself() {
        SmartEditSaveSheet sheet(draftFor(QStringLiteral("BP: not recorded"), note));
        QSignalSpy cancels(&sheet, &SmartEditSaveSheet::cancelRequested);
        QSignalSpy saves(&sheet, &SmartEditSaveSheet::saveRequested);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        child<QPushButton>(sheet, "cancel")->click();
        // Escape and the Cancel button each send one request, and neither hides the sheet.
        QCOMPARE(cancels.count(), 2);
        QVERIFY(sheet.isVisible());

        // While the presenter saves, nothing is sent twice; a failure is shown and Save works again.
        sheet.setSaving(true);
        QVERIFY(!child<QPushButton>(sheet, "save")->isEnabled());
        // Called directly, past the disabled button, to show that save() itself refuses while a
        // save is running.
        sheet.save();
        QCOMPARE(saves.count(), 0);
        sheet.setSaving(false);
        sheet.showSaveFailure(QStringLiteral("Not saved: the disk is full."));
        QVERIFY(shown(sheet, "saveFailure"));
        child<QPushButton>(sheet, "save")->click();
        // The total since the sheet opened: the refused call above left no signal behind to be
        // sent later.
        QCOMPARE(saves.count(), 1);
    }
};

QTEST_MAIN(TestSmartEditSaveSheet)
#include "TestSmartEditSaveSheet.moc"
