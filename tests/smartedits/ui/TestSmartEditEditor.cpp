// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// Each call makes new ids, so two results never share an id; only parts without one, such as the
// rule, can be compared between calls. The instruction text is filled in for either tier, so a
// missing instruction field in the editor comes from the tier and not from missing text.
SmartEdit ruleEdit(SmartEditTier tier) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = QStringLiteral("Drop BP lines");
    edit.tier = tier;
    edit.scope = SmartEditScope::prompt(QStringLiteral("p1"));
    edit.directiveText = QStringLiteral("Leave out blood pressure.");
    edit.rule = DeterministicRule{LiteralMatcher{QStringLiteral("BP")}, DeleteLineAction{}, std::nullopt};
    edit.examples = {{QUuid::createUuid(), QStringLiteral("  BP: not recorded\n"), QString(), QDateTime()}};
    return edit;
}

// The second preset has no title, so the scope box has to fall back on its id. With the entry for
// all prompts at index 0, "Clinic" lands at 1 and "p2" at 2.
QList<PromptPreset> library() {
    PromptPreset clinic;
    clinic.id = QStringLiteral("p1");
    clinic.title = QStringLiteral("Clinic");
    PromptPreset untitled;
    untitled.id = QStringLiteral("p2");
    return {clinic, untitled};
}

} // namespace

class TestSmartEditEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesTheEditedCopyAndCloses() {
        std::optional<SmartEdit> saved;
        SmartEditEditor editor(ruleEdit(SmartEditTier::both), library(), [&](const SmartEdit& edit) { saved = edit; });
        editor.open();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.size(), QSize(460, 520));
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("ruleSummary"))->text(),
                 QStringLiteral("Remove lines containing “BP”"));
        // The example is stored as "  BP: not recorded\n" and shown without the surrounding white
        // space.
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("learnedFrom"))->text(), QStringLiteral("BP: not recorded"));
        auto* scope = editor.findChild<QComboBox*>(QStringLiteral("scope"));
        QCOMPARE(scope->currentText(), QStringLiteral("Clinic"));
        QCOMPARE(scope->itemText(2), QStringLiteral("p2"));

        auto* name = editor.findChild<QLineEdit*>(QStringLiteral("name"));
        auto* save = editor.findChild<QPushButton*>(QStringLiteral("save"));
        // A name of nothing but white space counts as empty and blocks saving.
        name->setText(QStringLiteral("  \n"));
        QVERIFY(!save->isEnabled());
        name->setText(QStringLiteral(" BP out "));
        editor.findChild<QPlainTextEdit*>(QStringLiteral("instruction"))->setPlainText(QString());
        scope->setCurrentIndex(0);
        // QComboBox emits activated only when a user picks an entry, so setting the index in code
        // needs this signal sent by hand.
        Q_EMIT scope->activated(0);
        QTest::keyClick(name, Qt::Key_Return);

        QVERIFY(saved);
        QCOMPARE(saved->name, QStringLiteral("BP out"));
        // A cleared instruction is saved as an empty string, not as an absent one.
        QCOMPARE(saved->directiveText, std::optional(QString()));
        QCOMPARE(saved->scope, SmartEditScope::global());
        // The rule was never touched in the editor and must come through unchanged.
        QCOMPARE(saved->rule, ruleEdit(SmartEditTier::both).rule);
        QVERIFY(!editor.isVisible());
    }

    void ruleOnlyEditsHaveNoInstructionAndCancelSavesNothing() {
        bool saved = false;
        SmartEditEditor editor(ruleEdit(SmartEditTier::deterministic), {}, [&](const SmartEdit&) { saved = true; });
        editor.open();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(!editor.findChild<QPlainTextEdit*>(QStringLiteral("instruction")));
        QCOMPARE(editor.findChild<QComboBox*>(QStringLiteral("scope"))->currentIndex(), -1); // p1 left the library
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(!saved);
        QVERIFY(!editor.isVisible());
    }
};

QTEST_MAIN(TestSmartEditEditor)
#include "TestSmartEditEditor.moc"
