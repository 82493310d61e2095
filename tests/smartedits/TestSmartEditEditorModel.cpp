// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditEditorModel.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

// Checks the model behind the editor of an existing smart edit. The main path builds an edit with
// editOf(), hands it to the model, changes the model's fields as a form would, and compares what
// edited() gives back with the original. Other checks cover texts derived from the edit and the
// list of scopes to choose from. The optional string is registered as a metatype because the data
// table below has a column of that type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

SmartEdit editOf(SmartEditTier tier, SmartEditScope scope = SmartEditScope::global()) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = QStringLiteral("Drop BP lines");
    edit.tier = tier;
    edit.scope = std::move(scope);
    edit.directiveText = QStringLiteral("Leave out blood pressure.");
    // A directive edit goes without a rule, so whatItDoes() has nothing to describe for it. The
    // instruction above is set even for a deterministic edit, which the last test relies on.
    if (tier != SmartEditTier::directive)
        edit.rule = DeterministicRule{LiteralMatcher{QStringLiteral("BP")}, DeleteLineAction{}, std::nullopt};
    // Position 4 and count 7 make a comparison of whole edits fail if edited() reset either of
    // them to zero.
    edit.position = 4;
    edit.stats.appliedCount = 7;
    return edit;
}

PromptPreset prompt(const QString& id, const QString& title) {
    PromptPreset preset;
    preset.id = id;
    preset.title = title;
    return preset;
}

} // namespace

class TestSmartEditEditorModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutsWhatItLearnedFrom_data() {
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<std::optional<QString>>("shown");

        QTest::newRow("exactly 200 characters, whole")
            << QStringList{QString(200, u'a')} << std::optional(QString(200, u'a'));
        QTest::newRow("201 characters, cut")
            << QStringList{QString(201, u'a')} << std::optional(QString(200, u'a') + QStringLiteral("…"));
        // The limit counts trimmed text: these 206 characters shrink to 200 and come back whole,
        // while cutting first would have lost text and added an ellipsis.
        QTest::newRow("trimmed before cutting")
            << QStringList{QStringLiteral("\n  ") + QString(200, u'a') + QStringLiteral("  \n")}
            << std::optional(QString(200, u'a'));
        QTest::newRow("only the first example")
            << QStringList{QStringLiteral("first"), QStringLiteral("second")} << std::optional(QStringLiteral("first"));
        // An empty first example gives no text at all; the model does not move on to “second”.
        QTest::newRow("first example empty")
            << QStringList{QString(), QStringLiteral("second")} << std::optional<QString>();
        QTest::newRow("no examples") << QStringList{} << std::optional<QString>();
    }
    void cutsWhatItLearnedFrom() {
        QFETCH(QStringList, examples);
        QFETCH(std::optional<QString>, shown);

        SmartEdit edit = editOf(SmartEditTier::deterministic);
        for (const QString& before : examples)
            edit.examples.append({QUuid::createUuid(), before, QString(), QDateTime::currentDateTimeUtc()});
        QCOMPARE(SmartEditEditorModel(edit).learnedFrom(), shown);
    }

    void offersEveryPromptAfterAllPrompts() {
        // A prompt without a title is listed under its id, as “p2” shows, so its choice has no
        // blank label.
        const QList<SmartEditEditorModel::ScopeChoice> choices = SmartEditEditorModel::scopeChoices(
            {prompt(QStringLiteral("p1"), QStringLiteral("Clinic")), prompt(QStringLiteral("p2"), QString())});
        QCOMPARE(choices, (QList<SmartEditEditorModel::ScopeChoice>{
                              {QStringLiteral("All prompts"), SmartEditEditorModel::globalTag},
                              {QStringLiteral("Clinic"), QStringLiteral("p1")},
                              {QStringLiteral("p2"), QStringLiteral("p2")}}));
        QCOMPARE(SmartEditEditorModel::globalTag.size(), 7);
        // The tag opens with a null character and still has 7 characters, so it has to be built
        // with a known length; reading it up to the first null would give an empty string.
        QCOMPARE(SmartEditEditorModel::globalTag.front(), QChar(0));
    }

    void savesNameInstructionAndScopeOnly() {
        const SmartEdit original = editOf(SmartEditTier::both, SmartEditScope::prompt(QStringLiteral("gone")));
        SmartEditEditorModel editor(original);
        QCOMPARE(editor.name, original.name);
        QCOMPARE(editor.scopeSelection, QStringLiteral("gone"));
        QCOMPARE(editor.whatItDoes(), std::optional(QStringLiteral("Remove lines containing “BP”")));

        // Untouched, a scope whose prompt left the library is kept.
        QCOMPARE(editor.edited(), original);

        editor.name = QStringLiteral("  BP out \n");
        editor.directiveText = QString();
        editor.scopeSelection = SmartEditEditorModel::globalTag;
        // Starting from a copy of the original means that id, tier, rule, position and counts must
        // come back unchanged beside the three edited fields; the name is expected trimmed.
        SmartEdit expected = original;
        expected.name = QStringLiteral("BP out");
        expected.directiveText = QString(); // empty, not absent
        expected.scope = SmartEditScope::global();
        QCOMPARE(editor.edited(), expected);
        QVERIFY(!editor.edited().activeDirective());

        editor.scopeSelection = QStringLiteral("p1");
        QCOMPARE(editor.edited().scope, SmartEditScope::prompt(QStringLiteral("p1")));
        editor.name = QStringLiteral(" \n ");
        QVERIFY(!editor.canSave());
    }

    void aRuleOnlyEditKeepsItsStoredInstruction() {
        const SmartEdit original = editOf(SmartEditTier::deterministic);
        SmartEditEditorModel editor(original);
        QVERIFY(!editor.showsInstruction());
        // The field can be written while it is hidden, so edited() has to take the instruction
        // from the stored edit for this tier, not from the field.
        editor.directiveText = QStringLiteral("changed while hidden");
        QCOMPARE(editor.edited().directiveText, original.directiveText);

        SmartEditEditorModel directive(editOf(SmartEditTier::directive));
        QVERIFY(directive.showsInstruction());
        QVERIFY(!directive.whatItDoes());
    }
};

QTEST_GUILESS_MAIN(TestSmartEditEditorModel)
#include "TestSmartEditEditorModel.moc"
