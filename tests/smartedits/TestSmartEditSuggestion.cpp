// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/RuleEngine.h"
#include "smartedits/SmartEditSuggestion.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;
using namespace vantrel::SmartEditSuggestion;

// Checks how a passage selected in a note becomes rule options, a suggested directive and a draft.
// A selection first goes through resolveSelection, which maps rendered text back to the raw note,
// and makeRuleOptions then builds the ordered options from that result. The label and heading
// readers are tested on single lines, while makeDraft is tested as the step that joins resolved
// text, options, prompt and back end. Most cases are table rows, and the metatype declarations let
// the project's own types travel through those tables.
Q_DECLARE_METATYPE(vantrel::SmartEditSuggestion::RuleOption)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<vantrel::PromptPreset>)
Q_DECLARE_METATYPE(vantrel::EnhanceProviderID)

namespace {

/// "label | suggested name" of each option, in order: the shape a clinician sees in the sheet.
QStringList shape(const QList<RuleOption>& options) {
    // Only labels, suggested names and order are kept, so a failed comparison stays readable.
    // Details, matchers and actions are compared in full by buildsEachOptionsRule.
    QStringList rows;
    for (const RuleOption& option : options)
        rows.append(option.label + QStringLiteral(" | ") + option.suggestedName);
    return rows;
}

// The third member of the rule stays empty, so an expected option equals a built one only if the
// built rule leaves it empty too.
DeterministicRule rule(SmartEditMatcher matcher, SmartEditAction action) {
    return {std::move(matcher), std::move(action), std::nullopt};
}

// Without a providerId the preset names no back end, which makes a draft take the session's one.
// The isDefault flag matters only to findsThePromptInUse.
PromptPreset preset(const QString& id, const QString& title, std::optional<QString> providerId = {},
                    bool isDefault = false) {
    PromptPreset prompt;
    prompt.id = id;
    prompt.title = title;
    prompt.providerId = std::move(providerId);
    prompt.isDefault = isDefault;
    return prompt;
}

// The longest selection that still gets options. One more character makes 201 and must give an
// empty list.
const QString twoHundred = QString(200, u'x');

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus "_data". QFETCH
// finds a column by its name and type, so a renamed column or changed type must be altered in both
// functions.
class TestSmartEditSuggestion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows cover whole lines, parts of lines, headings, sections and the length limit. The order
    // of each expected list is part of the check.
    void offersOptionsInOrder_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("expected");

        // Each line serves a different case: a heading, a vital with two numbers, a vital with one
        // number, a line to select part of, a bold label and plain prose. Changing one can alter
        // several rows.
        const QString note = QStringLiteral("## Plan\nBP 120/80\nTemp 37.5\nAllergies: not documented\n"
                                            "**Impression:** improving\nReview in two weeks");
        // The slash splits 120 and 80 into two numbers, so "Any number in this line" is missing
        // here and the other four options close up.
        QTest::newRow("BP 120/80: vital option, no number option (two numbers)")
            << QStringLiteral("BP 120/80") << note
            << QStringList{QStringLiteral("Exactly this line | Remove “BP 120/80”"),
                           QStringLiteral("Any vital sign line like this | Remove undocumented vitals"),
                           QStringLiteral("Rewrite this text | Rewrite “BP 120/80”"),
                           QStringLiteral("Remove just this text | Remove “BP 120/80”")};
        // 37.5 counts as one number, decimal point included, so the number option appears between
        // the vital and rewrite options. Its name uses the text before the number without the
        // trailing space.
        QTest::newRow("Temp 37.5: vital and number options")
            << QStringLiteral("Temp 37.5") << note
            << QStringList{QStringLiteral("Exactly this line | Remove “Temp 37.5”"),
                           QStringLiteral("Any vital sign line like this | Remove undocumented vitals"),
                           QStringLiteral("Any number in this line | Remove “Temp” lines"),
                           QStringLiteral("Rewrite this text | Rewrite “Temp 37.5”"),
                           QStringLiteral("Remove just this text | Remove “Temp 37.5”")};
        // The selection is only the end of the "Allergies" line, so "Exactly this line" gives way
        // to a whole-line option at the end. That option's name still quotes the selection, not
        // the full line.
        QTest::newRow("part of a line: the line option comes last")
            << QStringLiteral("not documented") << note
            << QStringList{QStringLiteral("Rewrite this text | Rewrite “not documented”"),
                           QStringLiteral("Remove just this text | Remove “not documented”"),
                           QStringLiteral("The whole line it sits on | Remove “not documented”")};
        // A heading gets its own single option in place of the literal, rewrite and remove
        // options.
        QTest::newRow("## Plan: the heading alone")
            << QStringLiteral("## Plan") << note
            << QStringList{QStringLiteral("The “Plan” heading | Remove the Plan heading")};
        // The rendered view drops the "## " marker. Unless it is restored before the options are
        // built, the bare word "Plan" would not be recognised as a heading.
        QTest::newRow("Plan from the rendered view resolves to ## Plan")
            << QStringLiteral("Plan") << note
            << QStringList{QStringLiteral("The “Plan” heading | Remove the Plan heading")};
        // The selection covers the heading and just one of the lines below it, yet the option
        // offered is for the whole section. The trailing line break must not change that.
        QTest::newRow("a heading and the lines under it: the section")
            << QStringLiteral("## Plan\nBP 120/80\n") << note
            << QStringList{QStringLiteral("The whole “Plan” section | Remove the Plan section")};
        // The options quote the asterisks because a rule has to match the raw note, where the bold
        // markers are still present.
        QTest::newRow("bold label from the rendered view resolves to the raw line")
            << QStringLiteral("Impression: improving") << note
            << QStringList{QStringLiteral("Exactly this line | Remove “**Impression:** improving”"),
                           QStringLiteral("Rewrite this text | Rewrite “**Impression:** improving”"),
                           QStringLiteral("Remove just this text | Remove “**Impression:** improving”")};
        // Several lines that do not start with a heading fit no rule, so the list is empty.
        // blankOrRuleLessCaptures shows that such a passage still gets a directive.
        QTest::newRow("two lines of prose: nothing")
            << QStringLiteral("Review in two weeks\nBP 120/80") << note << QStringList{};
        // Two cut lengths apply: the line option's name keeps 40 characters, while the rewrite and
        // remove names keep 32. Each gets an ellipsis after the cut.
        QTest::newRow("200 characters still get the literal options")
            << twoHundred << QString()
            << QStringList{QStringLiteral("Exactly this line | Remove “") + QString(40, u'x') + QStringLiteral("…”"),
                           QStringLiteral("Rewrite this text | Rewrite “") + QString(32, u'x') + QStringLiteral("…”"),
                           QStringLiteral("Remove just this text | Remove “") + QString(32, u'x') +
                               QStringLiteral("…”")};
        QTest::newRow("201 characters get none") << twoHundred + u'x' << QString() << QStringList{};
        // With no note there is no surrounding line to compare with, so the first option is
        // "Exactly this line" and not "The whole line it sits on".
        QTest::newRow("an empty note counts the passage as a whole line")
            << QStringLiteral("pulse 80") << QString()
            << QStringList{QStringLiteral("Exactly this line | Remove “pulse 80”"),
                           QStringLiteral("Any vital sign line like this | Remove undocumented vitals"),
                           QStringLiteral("Any number in this line | Remove “pulse” lines"),
                           QStringLiteral("Rewrite this text | Rewrite “pulse 80”"),
                           QStringLiteral("Remove just this text | Remove “pulse 80”")};
    }
    void offersOptionsInOrder() {
        QFETCH(QString, selection);
        QFETCH(QString, note);
        QFETCH(QStringList, expected);

        // The resolved text, not the raw selection, must reach makeRuleOptions. Passing the
        // selection directly would break the rows taken from the rendered view.
        QCOMPARE(shape(makeRuleOptions(resolveSelection(selection, note), note)), expected);
    }

    // The index column is the option's position in the list for that line, so adding or moving an
    // option shifts these numbers.
    void buildsEachOptionsRule_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("index");
        QTest::addColumn<RuleOption>("expected");

        const QString bp = QStringLiteral("BP: not recorded");
        // The vital option follows "Exactly this line", hence index 1. The label "BP" becomes the
        // placeholder and ": not recorded" stays literal, so the rule covers other vitals with the
        // same ending.
        QTest::newRow("vital sign line keeps the rest as written")
            << bp << 1
            << RuleOption{QStringLiteral("Any vital sign line like this"),
                          QStringLiteral("Removes any line reading “<vital>: not recorded”."),
                          rule(LinePatternMatcher{{SmartEditPlaceholder::vital,
                                                   LiteralToken{QStringLiteral(": not recorded")}}},
                               DeleteLineAction{}),
                          QStringLiteral("Remove undocumented vitals"),
                          false,
                          std::nullopt};
        // Index 2, because the vital option takes index 1. The literal token keeps its trailing
        // space, "Temp ", although the detail text shows "Temp<number>", and no token follows
        // because the line ends at 37.5.
        QTest::newRow("number line leaves out the empty literal after the number")
            << QStringLiteral("Temp 37.5") << 2
            << RuleOption{
                   QStringLiteral("Any number in this line"),
                   QStringLiteral("Removes any line reading “Temp<number>”."),
                   rule(LinePatternMatcher{{LiteralToken{QStringLiteral("Temp ")}, SmartEditPlaceholder::number}},
                        DeleteLineAction{}),
                   QStringLiteral("Remove “Temp” lines"),
                   false,
                   std::nullopt};
        // This line holds no number, so rewrite moves up to index 2. The action has no text yet;
        // the flag asks for it, and the extra matcher keeps the original wording to go with what
        // is typed.
        QTest::newRow("rewrite carries the matcher for the typed wording")
            << bp << 2
            << RuleOption{QStringLiteral("Rewrite this text"),
                          QStringLiteral("Replaces “BP: not recorded” wherever it appears."),
                          rule(LiteralMatcher{bp}, ReplaceAction{}),
                          QStringLiteral("Rewrite “BP: not recorded”"),
                          true,
                          LiteralMatcher{bp}};
        // The matcher stores the bare title "Plan" without the "##". Only the heading line is
        // deleted, which sets this option apart from the section option.
        QTest::newRow("heading option")
            << QStringLiteral("## Plan") << 0
            << RuleOption{QStringLiteral("The “Plan” heading"),
                          QStringLiteral("Removes the heading line, leaving its content in place."),
                          rule(SectionHeadingMatcher{QStringLiteral("Plan")}, DeleteLineAction{}),
                          QStringLiteral("Remove the Plan heading"),
                          false,
                          std::nullopt};
        // The shortening touches display text only: the detail keeps 60 characters and the name
        // 40, while the matcher holds all 70. A matcher built from the shortened text would
        // include an ellipsis that the note does not have.
        const QString seventy = QString(70, u'a');
        QTest::newRow("70 characters: names and details cut at their lengths")
            << seventy << 0
            << RuleOption{QStringLiteral("Exactly this line"),
                          QStringLiteral("Removes any line containing “") + QString(60, u'a') + QStringLiteral("…”."),
                          rule(LiteralMatcher{seventy}, DeleteLineAction{}),
                          QStringLiteral("Remove “") + QString(40, u'a') + QStringLiteral("…”"),
                          false,
                          std::nullopt};
    }
    void buildsEachOptionsRule() {
        QFETCH(QString, line);
        QFETCH(int, index);
        QFETCH(RuleOption, expected);

        // The line also serves as its own note, so it counts as a whole line and the whole-line
        // set of options is built.
        const QList<RuleOption> options = makeRuleOptions(line, line);
        // A failed QVERIFY returns from the slot, so at() below is not reached with an index
        // outside the list.
        QVERIFY(index < options.size());
        QCOMPARE(options.at(index), expected);
    }

    void suggestedRulesMatchTheirLine() {
        // An option the sheet offers must find the very line it was made from, or the feedback reads "no match".
        const QString note = QStringLiteral("Seen today.\n  BP 120/80  \nTemp 37.5\n## Plan\nRest");
        // In the note, BP 120/80 has two spaces on either side and Temp 37.5 has none, so the
        // rules must also find an indented line.
        for (const QString& line : {QStringLiteral("BP 120/80"), QStringLiteral("Temp 37.5")})
            for (const RuleOption& option : makeRuleOptions(line, note)) {
                // Rewrite options hold a ReplaceAction without text until someone types it, so
                // there is nothing meaningful to apply yet.
                if (option.needsReplacementText)
                    continue;
                // Each rule runs on the unchanged note, so one option's deletion cannot hide the
                // line from the next. The label in the message tells which option found nothing.
                QVERIFY2(!RuleEngine::applyRule(option.rule, note).changes.isEmpty(), qPrintable(option.label));
            }
    }

    void readsHeadings_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("expected");

        // Stored as an optional because the value streamed into a row must have exactly the
        // column's type. A plain QString would not fit.
        const std::optional<QString> plan = QStringLiteral("Plan");
        QTest::newRow("markdown") << QStringLiteral("## Plan") << plan;
        // Hash marks, bold markers and the closing colon are all removed, leaving the same title
        // as the plain form.
        QTest::newRow("markdown with bold and colon") << QStringLiteral("### **Plan:**") << plan;
        QTest::newRow("bold") << QStringLiteral("**Plan**") << plan;
        QTest::newRow("bold with colon inside") << QStringLiteral("**Plan:**") << plan;
        QTest::newRow("label") << QStringLiteral("Plan:") << plan;
        // A label counts as a heading only if the colon ends the line.
        QTest::newRow("label with text after it") << QStringLiteral("Plan: continue") << std::optional<QString>();
        // The line does end with a colon, but the earlier one marks it as prose, so no title is
        // returned.
        QTest::newRow("two colons") << QStringLiteral("Note: see below:") << std::optional<QString>();
        // The limit applies to the title without its colon: 40 letters plus the colon pass, and 41
        // letters plus the colon do not.
        QTest::newRow("40-character label") << QString(40, u'a') + u':' << std::optional<QString>(QString(40, u'a'));
        QTest::newRow("41-character label") << QString(41, u'a') + u':' << std::optional<QString>();
        QTest::newRow("61-character markdown heading") << u'#' + QString(60, u'a') << std::optional<QString>();
        // Nothing is left once the markers are gone, so the result is no title at all, not an
        // empty one. The comparison tells these two apart.
        QTest::newRow("bold markers only") << QStringLiteral("***") << std::optional<QString>();
    }
    void readsHeadings() {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, expected);

        QCOMPARE(headingTitle(line), expected);
    }

    void readsVitalLabels_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("expected");

        // "Pulse" alone is also a label, as the next row shows, so the longer "Pulse rate" must be
        // preferred. Otherwise "rate" would end up in the literal rest of the line.
        QTest::newRow("longest label wins")
            << QStringLiteral("Pulse rate 80") << std::optional<QString>(QStringLiteral("Pulse rate"));
        QTest::newRow("short label") << QStringLiteral("pulse 80") << std::optional<QString>(QStringLiteral("pulse"));
        QTest::newRow("keeps the line's capitals")
            << QStringLiteral("Temp 37.8") << std::optional<QString>(QStringLiteral("Temp"));
        // The line begins with "pulse", but the letter after it makes it another word.
        QTest::newRow("a letter follows") << QStringLiteral("Pulseless") << std::optional<QString>();
        // A label needs something after it, so a line made of the label alone gives nothing.
        QTest::newRow("only a label") << QStringLiteral("Afebrile") << std::optional<QString>();
        // Stopping at "saturation" would leave the final "s" behind, so the plural has to win.
        QTest::newRow("saturations over saturation")
            << QStringLiteral("Oxygen saturations 97%") << std::optional<QString>(QStringLiteral("Oxygen saturations"));
    }
    void readsVitalLabels() {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, expected);

        QCOMPARE(vitalLabel(line), expected);
    }

    void resolvesSelections_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");

        // "Plan" also appears literally at the start of the first line, but a line that equals the
        // selection once its markers are removed takes priority. The result is therefore "## Plan"
        // from the second line.
        QTest::newRow("whole unmarked line before a literal occurrence")
            << QStringLiteral("Plan") << QStringLiteral("Plan the visit\n## Plan") << QStringLiteral("## Plan");
        QTest::newRow("literal occurrence")
            << QStringLiteral("the visit") << QStringLiteral("Plan the visit") << QStringLiteral("the visit");
        // The asterisks after the colon keep the selection from being found literally. The whole
        // raw line is returned, including "today", which was not selected.
        QTest::newRow("inside a marked line")
            << QStringLiteral("Impression: stable") << QStringLiteral("**Impression:** stable today")
            << QStringLiteral("**Impression:** stable today");
        // A selection of several lines is trimmed at its ends but does not gain the "## " marker
        // from the note.
        QTest::newRow("several lines are kept")
            << QStringLiteral(" a\nb ") << QStringLiteral("## a\nb") << QStringLiteral("a\nb");
        // Text that cannot be found is still returned, only trimmed, so callers get usable wording
        // either way.
        QTest::newRow("not in the note") << QStringLiteral(" elsewhere ") << QStringLiteral("note")
                                         << QStringLiteral("elsewhere");
    }
    void resolvesSelections() {
        QFETCH(QString, selection);
        QFETCH(QString, note);
        QFETCH(QString, expected);

        QCOMPARE(resolveSelection(selection, note), expected);
    }

    void suggestsDirectives_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("quoted");

        QTest::newRow("two spaces") << QStringLiteral("a  b") << QStringLiteral("a b");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("a b");
        // Pairs of spaces are replaced in a single pass: four spaces form two pairs and become two
        // spaces, not one.
        QTest::newRow("four spaces keep two") << QStringLiteral("a    b") << QStringLiteral("a  b");
        // The quote keeps 160 characters and adds an ellipsis, so a long selection does not fill
        // the directive.
        QTest::newRow("300 characters") << QString(300, u'z') << QString(160, u'z') + QStringLiteral("…");
    }
    void suggestsDirectives() {
        QFETCH(QString, selection);
        QFETCH(QString, quoted);

        QCOMPARE(makeDirective(selection),
                 QStringLiteral("Do not include anything like this in the note: “") + quoted + QStringLiteral("”"));
    }

    void findsThePromptInUse() {
        // The default preset is second on purpose, so choosing it cannot be confused with choosing
        // the first entry.
        const QList<PromptPreset> library{preset(QStringLiteral("a"), QStringLiteral("A")),
                                          preset(QStringLiteral("b"), QStringLiteral("B"), {}, true)};
        // "s" exists only in the first list, so this proves that the first argument is searched as
        // well as the library.
        QCOMPARE(promptInUse({preset(QStringLiteral("s"), QStringLiteral("S"))}, QStringLiteral("s"), library)->id,
                 QStringLiteral("s"));
        // An unknown id falls back to the preset marked as default, here "b", even though "a"
        // comes first.
        QCOMPARE(promptInUse({}, QStringLiteral("gone"), library)->id, QStringLiteral("b"));
        // Cutting the library to one entry removes the default, so the first preset is used. With
        // no presets at all, the result is empty.
        QCOMPARE(promptInUse({}, QStringLiteral("gone"), library.first(1))->id, QStringLiteral("a"));
        QVERIFY(!promptInUse({}, QStringLiteral("gone"), {}));
    }

    void buildsDrafts_data() {
        QTest::addColumn<std::optional<PromptPreset>>("prompt");
        QTest::addColumn<EnhanceProviderID>("sessionBackend");
        QTest::addColumn<QString>("promptId");
        QTest::addColumn<QString>("promptTitle");
        QTest::addColumn<bool>("isLocal");

        // Without a prompt the draft uses the id "default" and the title "this prompt", and the
        // session's back end decides whether it is local.
        QTest::newRow("no prompt: the session's back end")
            << std::optional<PromptPreset>() << EnhanceProviderID::localModel << QStringLiteral("default")
            << QStringLiteral("this prompt") << true;
        // The prompt's providerId is considered before the session's back end, so "mlx-local"
        // decides the result here.
        QTest::newRow("the prompt's own local back end wins")
            << std::optional<PromptPreset>(
                   preset(QStringLiteral("p"), QStringLiteral("Clinic"), QStringLiteral("mlx-local")))
            << EnhanceProviderID::bedrock << QStringLiteral("p") << QStringLiteral("Clinic") << true;
        // "elsewhere" matches no known back end, so the session's onDevice is used and the draft
        // counts as local. The prompt's id is kept although its title is replaced.
        QTest::newRow("an unknown back end falls back; an empty title reads this prompt")
            << std::optional<PromptPreset>(preset(QStringLiteral("p"), QString(), QStringLiteral("elsewhere")))
            << EnhanceProviderID::onDevice << QStringLiteral("p") << QStringLiteral("this prompt") << true;
        QTest::newRow("cloud") << std::optional<PromptPreset>(preset(QStringLiteral("p"), QStringLiteral("Clinic")))
                               << EnhanceProviderID::cloud << QStringLiteral("p") << QStringLiteral("Clinic") << false;
    }
    void buildsDrafts() {
        QFETCH(std::optional<PromptPreset>, prompt);
        QFETCH(EnhanceProviderID, sessionBackend);
        QFETCH(QString, promptId);
        QFETCH(QString, promptTitle);
        QFETCH(bool, isLocal);

        // A fresh id for each run shows that the draft carries the version passed in.
        const QUuid version = QUuid::createUuid();
        const QString note = QStringLiteral("## Plan\nRest");
        // The selection has a space, a line break and no marker, so the draft must both trim it
        // and resolve it to "## Plan".
        const std::optional<Draft> draft = makeDraft(QStringLiteral(" Plan\n"), note, version, prompt, sessionBackend);
        // makeDraft returns an optional, so this check must come before the arrows below.
        QVERIFY(draft);
        QCOMPARE(draft->promptId, promptId);
        QCOMPARE(draft->promptTitle, promptTitle);
        QCOMPARE(draft->isLocalBackend, isLocal);
        QCOMPARE(draft->selection, QStringLiteral("## Plan"));
        QCOMPARE(draft->noteText, note);
        QCOMPARE(draft->versionId, std::optional<QUuid>(version));
        // The deterministic tier goes with having a rule to offer. The single option is the one
        // for the heading.
        QCOMPARE(draft->suggestedTier, SmartEditTier::deterministic);
        QCOMPARE(draft->ruleOptions.size(), 1);
    }

    void blankOrRuleLessCaptures() {
        // A selection of nothing but white space gives no draft, even though the note has text.
        QVERIFY(!makeDraft(QStringLiteral(" \n\t"), QStringLiteral("note"), {}, {}, EnhanceProviderID::cloud));
        // Two lines of prose give no rule options, but the draft is still made. Its tier falls
        // back to directive, and the line break becomes one space in the quoted text.
        const std::optional<Draft> prose =
            makeDraft(QStringLiteral("first line\nsecond line"), QString(), {}, {}, EnhanceProviderID::cloud);
        QVERIFY(prose);
        QVERIFY(prose->ruleOptions.isEmpty());
        QCOMPARE(prose->suggestedTier, SmartEditTier::directive);
        QCOMPARE(prose->suggestedDirective,
                 QStringLiteral("Do not include anything like this in the note: “first line second line”"));
    }
};

// Creates a QCoreApplication, so the tests run without a display. The moc include has to come
// after the class, because Q_OBJECT is used in this source file.
QTEST_GUILESS_MAIN(TestSmartEditSuggestion)
#include "TestSmartEditSuggestion.moc"
