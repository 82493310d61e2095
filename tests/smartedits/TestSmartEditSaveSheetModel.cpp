// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditSaveSheetModel.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;
using Feedback = SmartEditSaveSheetModel::Feedback;

// Checks the sheet on which a piece of a note is turned into a new smart edit. The usual path runs
// from a selection and its note through makeDraft() to a sheet, where applyDraftDefaults() sets
// the starting choices; the test then changes fields and reads the answers derived from them.
// submission() turns the current state into an edit and a flag for applying it now. Expected
// counts and option indexes depend on the shared note, so a change to it affects many rows.
Q_DECLARE_METATYPE(vantrel::SmartEditTier)
Q_DECLARE_METATYPE(std::optional<vantrel::SmartEditSaveSheetModel::Feedback>)

namespace {

// “BP: not recorded” occurs once and “not recorded” twice, in the BP and HR lines; the expected
// counts of 1 and 2 places below rest on that.
const QString note = QStringLiteral("Seen today.\nBP: not recorded\nHR: not recorded\nweight 70 kg\nPlan: rest");
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:05Z"), Qt::ISODate);

/// The sheet as it appears for `selection` captured from `noteText` of prompt "p1" ("Clinic letters").
SmartEditSaveSheetModel sheetFor(const QString& selection, const QString& noteText = note, bool isLocal = false) {
    PromptPreset prompt;
    prompt.id = QStringLiteral("p1");
    prompt.title = QStringLiteral("Clinic letters");
    // The prompt's provider id is what differs between a local and a cloud sheet; makeDraft() is
    // given bedrock in both cases, so the on-device warning has to follow the prompt.
    prompt.providerId = isLocal ? QStringLiteral("mlx-local") : QStringLiteral("bedrock-au");
    // The draft is dereferenced without a check, so callers need a selection from which
    // makeDraft() can produce one.
    SmartEditSaveSheetModel sheet(
        *SmartEditSuggestion::makeDraft(selection, noteText, QUuid::createUuid(), prompt, EnhanceProviderID::bedrock));
    sheet.applyDraftDefaults();
    return sheet;
}

Feedback feedbackOf(const char* symbol, const QString& text, Feedback::Tone tone) {
    return {QString::fromLatin1(symbol), text, tone};
}

} // namespace

class TestSmartEditSaveSheetModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsFromTheDraft() {
        const SmartEditSaveSheetModel sheet = sheetFor(QStringLiteral("BP: not recorded"));
        // A line found in the note starts with rule option 0 and has three tiers on offer. The
        // scope starts as the note's prompt and not as global, so the edit reaches other prompts'
        // notes only if that is changed.
        QCOMPARE(sheet.tier, SmartEditTier::deterministic);
        QCOMPARE(sheet.ruleIndex, 0);
        QCOMPARE(sheet.name, QStringLiteral("Remove “BP: not recorded”"));
        QCOMPARE(sheet.directiveText,
                 QStringLiteral("Do not include anything like this in the note: “BP: not recorded”"));
        QCOMPARE(sheet.offeredTiers().size(), 3);
        QVERIFY(sheet.applyNow);
        QVERIFY(!sheet.isGlobal);
        QCOMPARE(sheet.scopeExplanation(), QStringLiteral("Runs only on notes made with “Clinic letters”."));

        // This selection spans two lines and is not part of the note, and the sheet is left with
        // the directive tier alone. Without a rule there is nothing to apply to the note now, so
        // showsApplyNow() is false although saving is possible.
        const SmartEditSaveSheetModel prose =
            sheetFor(QStringLiteral("First line\nsecond line that goes on for a while"));
        QCOMPARE(prose.tier, SmartEditTier::directive);
        QCOMPARE(prose.offeredTiers(), QList<SmartEditTier>{SmartEditTier::directive});
        // The line break becomes a space, and the quoted text is cut after 40 characters; the
        // fortieth is the space after “for”, which stays in front of the ellipsis.
        QCOMPARE(prose.name, QStringLiteral("Avoid “First line second line that goes on for …”"));
        QVERIFY(prose.canSave());
        QVERIFY(!prose.showsApplyNow());
    }

    void choosingAnOptionRenamesOnlyASuggestedName() {
        SmartEditSaveSheetModel sheet = sheetFor(QStringLiteral("BP: not recorded"));
        // The name is still the one suggested for option 0, so selecting option 1 may replace it.
        // A name typed by hand stays, while ruleIndex moves regardless.
        sheet.selectOption(1);
        QCOMPARE(sheet.name, QStringLiteral("Remove undocumented vitals"));
        sheet.name = QStringLiteral("My own name");
        sheet.selectOption(0);
        QCOMPARE(sheet.name, QStringLiteral("My own name"));
        QCOMPARE(sheet.ruleIndex, 0);
        // An emptied name counts as free again, so option 3 fills in its suggestion, which reads
        // the same as that of option 0.
        sheet.name.clear();
        sheet.selectOption(3);
        QCOMPARE(sheet.name, QStringLiteral("Remove “BP: not recorded”"));
    }

    void neverChoosesARemovalForTheCliniciansOwnWords_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("ruleIndex");
        QTest::addColumn<QString>("name");

        // For a whole line, options 0 and 1 remove text and option 2 rewrites it, so 2 is the
        // first acceptable default. Inside a line the rewrite is already option 0. A heading has
        // nothing but removals, so the index is -1 while the name still suggests the removal.
        QTest::newRow("whole line") << QStringLiteral("BP: not recorded") << 2
                                    << QStringLiteral("Rewrite “BP: not recorded”");
        QTest::newRow("inside a line") << QStringLiteral("not recorded") << 0
                                       << QStringLiteral("Rewrite “not recorded”");
        QTest::newRow("heading: only removals")
            << QStringLiteral("Plan:") << -1 << QStringLiteral("Remove the Plan heading");
    }
    void neverChoosesARemovalForTheCliniciansOwnWords() {
        QFETCH(QString, selection);
        QFETCH(int, ruleIndex);
        QFETCH(QString, name);

        // Built by hand and not with sheetFor(), because isClinicianWording must be set before
        // applyDraftDefaults() picks the option. This draft also has no prompt.
        SmartEditSuggestion::Draft draft = *SmartEditSuggestion::makeDraft(selection, note, QUuid::createUuid(),
                                                                           std::nullopt, EnhanceProviderID::bedrock);
        draft.isClinicianWording = true;
        SmartEditSaveSheetModel sheet(draft);
        sheet.applyDraftDefaults();

        QCOMPARE(sheet.ruleIndex, ruleIndex);
        QCOMPARE(sheet.name, name);
        QVERIFY(!sheet.applyNow);
        QVERIFY(!sheet.canSave()); // a rewrite waits for its wording; otherwise the clinician chooses
        sheet.replacementText = QStringLiteral("120/80");
        // The wording completes a chosen rewrite, but with index -1 there is no option for it to
        // complete, so that row still cannot be saved.
        QCOMPARE(sheet.canSave(), ruleIndex >= 0);
        QVERIFY(!sheet.submission(now).applyNow);
    }

    void tellsWhichWordsTheClinicianWrote_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("clinicians");

        QTest::newRow("the model's line") << QStringLiteral("BP: not recorded") << false;
        QTest::newRow("part of the model's line") << QStringLiteral("not recorded") << false;
        QTest::newRow("a corrected line") << QStringLiteral("BP: 120/80") << true;
        // The leading blank line is skipped and “HR: 72” is looked up in the note; it is missing
        // there, so the answer is true even though “Plan: rest” is in the note.
        QTest::newRow("only the first line decides") << QStringLiteral("\n  HR: 72\nPlan: rest") << true;
        QTest::newRow("blank") << QStringLiteral(" \n") << false;
    }
    void tellsWhichWordsTheClinicianWrote() {
        QFETCH(QString, selection);
        QFETCH(bool, clinicians);
        QCOMPARE(SmartEditSuggestion::isClinicianWording(selection, note), clinicians);
    }

    void feedbackAndSaveFollowTheChoices_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<SmartEditTier>("tier");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("wording");
        QTest::addColumn<std::optional<Feedback>>("feedback");
        QTest::addColumn<bool>("showsApplyNow");
        QTest::addColumn<bool>("canSave");

        const QString bp = QStringLiteral("BP: not recorded");
        const Feedback one = feedbackOf("checkmark.circle.fill", QStringLiteral("Would remove 1 place in this note."),
                                        Feedback::Tone::accent);
        const Feedback pencil = feedbackOf("pencil", QStringLiteral("Type the new wording to finish this SmartEdit."),
                                           Feedback::Tone::secondary);
        QTest::newRow("exactly this line: one place")
            << bp << SmartEditTier::deterministic << 0 << QString() << std::optional(one) << true << true;
        QTest::newRow("vital lines: two places")
            << bp << SmartEditTier::deterministic << 1 << QString()
            << std::optional(feedbackOf("checkmark.circle.fill", QStringLiteral("Would remove 2 places in this note."),
                                        Feedback::Tone::accent))
            << true << true;
        QTest::newRow("rewrite without wording")
            << bp << SmartEditTier::deterministic << 2 << QString() << std::optional(pencil) << false << false;
        QTest::newRow("rewrite with only spaces")
            << bp << SmartEditTier::both << 2 << QStringLiteral("  ") << std::optional(pencil) << false << false;
        QTest::newRow("rewrite with wording")
            << bp << SmartEditTier::deterministic << 2 << QStringLiteral(" Kg ")
            << std::optional(feedbackOf("checkmark.circle.fill", QStringLiteral("Would rewrite 1 place in this note."),
                                        Feedback::Tone::accent))
            << true << true;
        QTest::newRow("ask the model: no rule, no line")
            << bp << SmartEditTier::directive << 0 << QString() << std::optional<Feedback>() << false << true;
        // The sheet starts at option 0, so selecting an index that does not exist must clear that
        // choice: leaving it in place would report 1 place and allow saving.
        QTest::newRow("no option chosen")
            << bp << SmartEditTier::deterministic << 9 << QString() << std::optional<Feedback>() << false << false;
        QTest::newRow("rewritten places count too")
            << QStringLiteral("not recorded") << SmartEditTier::deterministic << 0 << QStringLiteral("absent")
            << std::optional(feedbackOf("checkmark.circle.fill", QStringLiteral("Would rewrite 2 places in this note."),
                                        Feedback::Tone::accent))
            << true << true;
    }
    void feedbackAndSaveFollowTheChoices() {
        QFETCH(QString, selection);
        QFETCH(SmartEditTier, tier);
        QFETCH(int, option);
        QFETCH(QString, wording);
        QFETCH(std::optional<Feedback>, feedback);
        QFETCH(bool, showsApplyNow);
        QFETCH(bool, canSave);

        SmartEditSaveSheetModel sheet = sheetFor(selection);
        // Tier and wording are written straight to the fields, so the three answers below must be
        // worked out from the state at the time of the call.
        sheet.tier = tier;
        sheet.selectOption(option);
        sheet.replacementText = wording;
        QCOMPARE(sheet.feedback(), feedback);
        QCOMPARE(sheet.showsApplyNow(), showsApplyNow);
        QCOMPARE(sheet.canSave(), canSave);
    }

    // Selection and note are the same single line, so deleting it would leave nothing and the
    // count is 0, not 1. A rule without matches brings a warning but can be saved, unlike a
    // rewrite that lacks its wording.
    void warnsWhenNothingMatches() {
        // The note the rule was taken from changed meanwhile: nothing in it matches.
        SmartEditSaveSheetModel sheet =
            sheetFor(QStringLiteral("BP: not recorded"), QStringLiteral("BP: not recorded"));
        QCOMPARE(sheet.matchCount(), 0); // a rule never empties the note
        QCOMPARE(sheet.feedback(),
                 std::optional(feedbackOf("exclamationmark.triangle.fill",
                                          QStringLiteral("Doesn't match anything in this note — check the wording."),
                                          Feedback::Tone::warning)));
        QVERIFY(sheet.canSave());
    }

    void blanksKeepSaveDisabled() {
        SmartEditSaveSheetModel sheet = sheetFor(QStringLiteral("BP: not recorded"));
        sheet.name = QStringLiteral(" \n ");
        QVERIFY(!sheet.canSave());
        sheet.name = QStringLiteral("Vitals");
        // With tier both the instruction is needed as well as the rule, so blank text blocks
        // saving although the rule is complete.
        sheet.tier = SmartEditTier::both;
        sheet.directiveText = QStringLiteral(" \t");
        QVERIFY(!sheet.canSave());
        sheet.tier = SmartEditTier::deterministic; // the blank instruction is not used
        QVERIFY(sheet.canSave());
    }

    void savesWhatTheTierUses() {
        SmartEditSaveSheetModel sheet = sheetFor(QStringLiteral("BP: not recorded"));
        sheet.name = QStringLiteral("  Rewrite BP  ");
        sheet.selectOption(2);
        sheet.replacementText = QStringLiteral(" Kg ");

        SmartEditSaveSheetModel::Submission rule = sheet.submission(now);
        QCOMPARE(rule.edit.name, QStringLiteral("Rewrite BP"));
        // The name is trimmed, but the replacement keeps its spaces, since they are part of the
        // text the rule inserts.
        QCOMPARE(rule.edit.rule, std::optional(DeterministicRule{LiteralMatcher{QStringLiteral("BP: not recorded")},
                                                                 ReplaceAction{QStringLiteral(" Kg ")}, std::nullopt}));
        QVERIFY(!rule.edit.directiveText); // the filled instruction field is dropped
        QCOMPARE(rule.edit.scope, SmartEditScope::prompt(QStringLiteral("p1")));
        QVERIFY(rule.applyNow);
        QVERIFY(rule.edit.isEnabled);
        QCOMPARE(rule.edit.stats, SmartEditStats{});
        QCOMPARE(rule.edit.examples.size(), 1);
        QCOMPARE(rule.edit.examples.first().before, QStringLiteral("BP: not recorded"));
        QCOMPARE(rule.edit.examples.first().after, QString());
        QCOMPARE(rule.edit.examples.first().capturedAt, now);
        QVERIFY(rule.edit.isValid());

        sheet.tier = SmartEditTier::directive;
        sheet.isGlobal = true;
        SmartEditSaveSheetModel::Submission directive = sheet.submission(now);
        QVERIFY(!directive.edit.rule);
        // A directive has no rule to run on the note, so submission() passes false and leaves the
        // sheet's own choice as it was.
        QVERIFY(!directive.applyNow); // the box still holds true
        QVERIFY(sheet.applyNow);
        QCOMPARE(directive.edit.directiveText, std::optional(sheet.directiveText));
        QCOMPARE(directive.edit.scope, SmartEditScope::global());
        QVERIFY(rule.edit.id != directive.edit.id);
    }

    void showsTheSectionsOfTheTier_data() {
        QTest::addColumn<SmartEditTier>("tier");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<bool>("rules");
        QTest::addColumn<bool>("instruction");
        QTest::addColumn<bool>("warning");

        // The warning needs two conditions: an on-device prompt and an instruction for the model.
        // The first row lacks the instruction and the last one the local provider.
        QTest::newRow("always apply, on-device") << SmartEditTier::deterministic << true << true << false << false;
        QTest::newRow("ask the model, on-device") << SmartEditTier::directive << true << false << true << true;
        QTest::newRow("both, on-device") << SmartEditTier::both << true << true << true << true;
        QTest::newRow("both, cloud") << SmartEditTier::both << false << true << true << false;
    }
    void showsTheSectionsOfTheTier() {
        QFETCH(SmartEditTier, tier);
        QFETCH(bool, isLocal);
        QFETCH(bool, rules);
        QFETCH(bool, instruction);
        QFETCH(bool, warning);

        SmartEditSaveSheetModel sheet = sheetFor(QStringLiteral("BP: not recorded"), note, isLocal);
        sheet.tier = tier;
        QCOMPARE(sheet.showsRuleOptions(), rules);
        QCOMPARE(sheet.showsInstruction(), instruction);
        QCOMPARE(sheet.showsOnDeviceWarning(), warning);
    }

    void cutsALongSelectionButSavesItWhole() {
        // One character over the limit of 400: the shown text is cut and gets an ellipsis, while
        // the stored example keeps the 401 characters.
        const QString long401 = QString(401, u'q');
        SmartEditSaveSheetModel sheet = sheetFor(long401);
        QCOMPARE(sheet.shownSelection(), QString(400, u'q') + QStringLiteral("…"));
        sheet.directiveText = QStringLiteral("Leave it out.");
        QCOMPARE(sheet.submission(now).edit.examples.first().before, long401);
    }
};

QTEST_GUILESS_MAIN(TestSmartEditSaveSheetModel)
#include "TestSmartEditSaveSheetModel.moc"
