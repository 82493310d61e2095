// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionChecklist.h"
#include "actions/BuiltInActions.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks how detected intents become an action's checklist: which intents the action may use, and
// how their evidence text turns into lines. The two helpers supply a built-in action and hand-made
// intents, and the cases pass these to `actionableIntentsForAction` and `checklistText`. The cases
// share no state, so they can run in any order.
ActionDefinition builtIn(const QString& id) {
    for (const ActionDefinition& action : builtInActions())
        if (action.id == id)
            return action;
    // qFatal ends the run, so a mistyped id can't go on as an empty action.
    qFatal("no built-in %s", qPrintable(id));
}

DetectedIntent intent(const QString& kind, IntentStatus status, const QString& evidence) {
    return {QUuid::createUuid(), kind, status, evidence, std::nullopt};
}

} // namespace

class TestActionChecklist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actsOnWillDoIntentsOfItsOwnKind() {
        const QList<DetectedIntent> intents{
            intent(QStringLiteral("followUp"), IntentStatus::willDo, QStringLiteral("chase the TSH")),
            intent(QStringLiteral("referral"), IntentStatus::willDo, QStringLiteral("refer her")),
            intent(QStringLiteral("followUp"), IntentStatus::declined, QStringLiteral("repeat the scan")),
            intent(QStringLiteral("FollowUp"), IntentStatus::willDo, QStringLiteral("call her")),
            intent(QStringLiteral("followUp"), IntentStatus::willDo, QStringLiteral("review in clinic")),
        };
        // Status and kind must both match, and the kind is case-sensitive: "referral", the
        // declined one and "FollowUp" drop out, and the rest keep their order.
        QCOMPARE(actionableIntentsForAction(builtIn(QStringLiteral("followUp")), intents),
                 (QList<DetectedIntent>{intents[0], intents[4]}));
    }

    void linesAreCleanedEvidence_data() {
        QTest::addColumn<QStringList>("evidence");
        QTest::addColumn<QString>("checklist");
        QTest::newRow("example") << QStringList{QStringLiteral("chase the thyroid function tests."),
                                                QStringLiteral(" review in clinic in six weeks;")}
                                 << QStringLiteral("Follow-ups\n\n- [ ] Chase the thyroid function tests\n"
                                                   "- [ ] Review in clinic in six weeks");
        // The whole run of trailing marks goes, not just the last one: "Done.,;" becomes "Done".
        QTest::newRow("trailing marks all go")
            << QStringList{QStringLiteral("Done.,;")} << QStringLiteral("Follow-ups\n\n- [ ] Done");
        QTest::newRow("a colon stays") << QStringList{QStringLiteral("book MRI:")}
                                       << QStringLiteral("Follow-ups\n\n- [ ] Book MRI:");
        // Upper-casing "ß" gives the two letters "SS", so the first letter can't be replaced one
        // for one.
        QTest::newRow("upper case may be longer")
            << QStringList{QStringLiteral("\u00DF-test")} << QStringLiteral("Follow-ups\n\n- [ ] SS-test");
        // This letter takes two UTF-16 units, and both must be upper-cased together; the first
        // QChar alone is half a letter.
        QTest::newRow("a letter outside the basic plane")
            << QStringList{QStringLiteral("\U00010428 note")} << QStringLiteral("Follow-ups\n\n- [ ] \U00010400 note");
        // Evidence that cleans down to nothing still gets its box, so the intent is not dropped.
        QTest::newRow("nothing left") << QStringList{QStringLiteral(" .")} << QStringLiteral("Follow-ups\n\n- [ ] ");
    }
    void linesAreCleanedEvidence() {
        QFETCH(QStringList, evidence);
        QFETCH(QString, checklist);
        QList<DetectedIntent> intents;
        for (const QString& text : evidence)
            intents.append(intent(QStringLiteral("followUp"), IntentStatus::willDo, text));
        QCOMPARE(checklistText(builtIn(QStringLiteral("followUp")), intents), std::optional(checklist));
    }

    void noWillDoIntentGivesNoChecklist() {
        const QList<DetectedIntent> intents{
            intent(QStringLiteral("followUp"), IntentStatus::alreadyDone, QStringLiteral("chased the TSH")),
            intent(QStringLiteral("referral"), IntentStatus::willDo, QStringLiteral("refer her")),
        };
        // Each intent fails one condition, the status or the kind. The result is then no text at
        // all, not a heading without lines.
        QCOMPARE(checklistText(builtIn(QStringLiteral("followUp")), intents), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestActionChecklist)
#include "TestActionChecklist.moc"
