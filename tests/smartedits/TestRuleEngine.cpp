// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/RuleEngine.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

// Checks the rule engine from the outside: how a rule changes a note, which regular expression
// text a matcher becomes, and how a recorded change is summed up in words. Small builders make the
// rules, `_data` slots put them in tables, and Qt Test runs the slot of the same name once for
// each row. Rules and changes travel through those tables as QVariant values, which is why both
// types are declared as metatypes here. Rows share nothing that is modified, so their order does
// not matter. Many rows pin exact text, so a change in pattern or replacement behaviour shows up
// here first.
Q_DECLARE_METATYPE(vantrel::DeterministicRule)
Q_DECLARE_METATYPE(vantrel::SmartEditChange)

namespace {

using Changes = QList<SmartEditChange>;

// The form expected of a pure deletion: nothing inserted and no note. `removed` must hold the
// exact text taken out, including the line break when the whole line goes.
SmartEditChange removal(const QString& removed) { return {removed, QString(), std::nullopt}; }

// Leaving out `caseSensitive` keeps it unset rather than false. The rows expect an unset value to
// ignore case, so "2.5 mg" finds "2.5 MG"; pass true to demand the exact case.
DeterministicRule literal(const QString& text, SmartEditAction action, std::optional<bool> caseSensitive = {}) {
    return {LiteralMatcher{text}, std::move(action), caseSensitive};
}

// The name goes in untrimmed, so that a row can pass " plan " and check that the engine itself
// copes with spaces and case.
DeterministicRule heading(const QString& name, SmartEditAction action) {
    return {SectionHeadingMatcher{name}, std::move(action), std::nullopt};
}

// Four pieces in a row: "BP ", a number, "/", a number. It fits a line such as "BP 120/80", but
// not one with further text after the second number.
DeterministicRule bloodPressureLine(SmartEditAction action) {
    return {LinePatternMatcher{{LiteralToken{QStringLiteral("BP ")}, SmartEditPlaceholder::number,
                                LiteralToken{QStringLiteral("/")}, SmartEditPlaceholder::number}},
            std::move(action), std::nullopt};
}

// 61 letters and a colon. It looks like a label such as "Follow up:", yet the section rows expect
// it to be deleted with the section's body, so a label this long must not count as the next
// heading.
const QString sixtyOneCharacterLabel = QString(61, QLatin1Char('x')) + QLatin1Char(':');

} // namespace

class TestRuleEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applyRule_data() {
        QTest::addColumn<DeterministicRule>("rule");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Changes>("changes");

        // For rules that must do nothing: the note is both input and expected text, and the change
        // list is empty. A rule that leaves the text alone but still reports a change fails too.
        const auto unchanged = [](const char* name, const DeterministicRule& rule, const QString& note) {
            QTest::newRow(name) << rule << note << note << Changes{};
        };
        // The replacement contains the text searched for, so these rows would also notice if
        // inserted text were matched again: the result must hold "daily" once.
        const DeterministicRule dose = literal(QStringLiteral("2.5 mg"), ReplaceAction{QStringLiteral("2.5 mg daily")});

        unchanged("empty note", literal(QStringLiteral("a"), DeleteSpanAction{}), QString());
        unchanged("empty note, collapse", literal(QString(), CollapseBlankLinesAction{}), QString());
        // Such a literal turns into the pattern for a gap, which would match the space in "a b".
        // The engine has to refuse it instead of deleting spaces all over the note.
        unchanged("literal of white space only", literal(QStringLiteral(" \n\t "), DeleteSpanAction{}),
                  QStringLiteral("a b\n\nc"));
        // One space in the rule stands for a run of them. The change records the text as the note
        // had it, "2.5   MG", not as the rule spells it.
        QTest::newRow("flexible spaces, any case")
            << dose << QStringLiteral("Take 2.5   MG now") << QStringLiteral("Take 2.5 mg daily now")
            << Changes{{QStringLiteral("2.5   MG"), QStringLiteral("2.5 mg daily"), std::nullopt}};
        QTest::newRow("tab counts as a space")
            << dose << QStringLiteral("2.5\tmg") << QStringLiteral("2.5 mg daily")
            << Changes{{QStringLiteral("2.5\tmg"), QStringLiteral("2.5 mg daily"), std::nullopt}};
        // An unescaped point would match any character, and so the "x" in "2x5".
        unchanged("point is escaped", dose, QStringLiteral("Take 2x5 mg"));
        unchanged("space is required", dose, QStringLiteral("Take 2.5mg"));
        unchanged("case sensitive", literal(QStringLiteral("2.5 mg"), DeleteSpanAction{}, true),
                  QStringLiteral("Take 2.5 MG"));
        unchanged("no match across lines", literal(QStringLiteral("blood pressure"), DeleteSpanAction{}),
                  QStringLiteral("Her blood\npressure was fine"));
        // A line break inside the rule's text becomes a gap of spaces and tabs only, so this
        // literal does not match even the very text it was copied from.
        unchanged("selection spanning lines", literal(QStringLiteral("was\nfine"), DeleteSpanAction{}),
                  QStringLiteral("It was\nfine today"));
        QTest::newRow("deleteSpan keeps the spaces around")
            << literal(QStringLiteral("foo"), DeleteSpanAction{}) << QStringLiteral("a foo b") << QStringLiteral("a  b")
            << Changes{removal(QStringLiteral("foo"))};
        QTest::newRow("deleteLine takes the line break")
            << literal(QStringLiteral("bp"), DeleteLineAction{}) << QStringLiteral("x\nBP 120/80\ny")
            << QStringLiteral("x\ny") << Changes{removal(QStringLiteral("BP 120/80\n"))};
        // The last line has no line break of its own, and the one before it belongs to "x", so the
        // result ends in "x\n".
        QTest::newRow("deleteLine on the last line")
            << literal(QStringLiteral("BP"), DeleteLineAction{}) << QStringLiteral("x\nBP 120/80")
            << QStringLiteral("x\n") << Changes{removal(QStringLiteral("BP 120/80"))};
        // Each match gives a change of its own, in the order of the text and with the note's own
        // spelling: "mg", "MG", "Mg".
        QTest::newRow("three matches in text order")
            << literal(QStringLiteral("mg"), ReplaceAction{QStringLiteral("milligrams")})
            << QStringLiteral("1 mg, 2 MG, 3 Mg") << QStringLiteral("1 milligrams, 2 milligrams, 3 milligrams")
            << Changes{{QStringLiteral("mg"), QStringLiteral("milligrams"), std::nullopt},
                       {QStringLiteral("MG"), QStringLiteral("milligrams"), std::nullopt},
                       {QStringLiteral("Mg"), QStringLiteral("milligrams"), std::nullopt}};
        // Holds what replacement functions often treat as references to captured text;
        // QString::replace() with a regular expression expands "\\1", for example. The rule's text
        // must arrive character for character.
        const QString literalReplacement = QStringLiteral("$1 \\1 \\n $0 &");
        QTest::newRow("replacement taken literally")
            << literal(QStringLiteral("(dose)"), ReplaceAction{literalReplacement}) << QStringLiteral("a (dose) b")
            << QStringLiteral("a ") + literalReplacement + QStringLiteral(" b")
            << Changes{{QStringLiteral("(dose)"), literalReplacement, std::nullopt}};
        // Deleting the only line would leave an empty note, so the rule is dropped as a whole and
        // no change is reported.
        unchanged("never empties the note", literal(QStringLiteral("BP"), DeleteLineAction{}),
                  QStringLiteral("BP 120/80"));
        // Without its BP line this note would be "  \n\n", which counts as empty as well.
        unchanged("never leaves only white space", literal(QStringLiteral("BP"), DeleteLineAction{}),
                  QStringLiteral("  \nBP 120/80\n\n"));

        // A surrogate without its other half, wherever it stands, keeps the matcher off the whole note; a
        // well-formed pair is matched around like any other text, also where it straddles two of the blocks
        // the engine sweeps for surrogates.
        const QString filler(63, QLatin1Char('x'));
        // The halves of one character, U+1F600, kept apart so that rows can place them alone,
        // swapped or joined.
        const QChar high(0xD83D);
        const QChar low(0xDE00);
        // "2.5 mg" stands before the stray half and would match on its own; one bad code unit
        // anywhere must still leave the whole note as it is.
        unchanged("lone high surrogate", dose, QStringLiteral("2.5 mg ") + high + QStringLiteral(" now"));
        unchanged("lone low surrogate past the first blocks", dose,
                  filler.repeated(4) + low + QStringLiteral(" 2.5 mg"));
        unchanged("halves in the wrong order", dose, QStringLiteral("2.5 mg ") + low + high);
        unchanged("high surrogate ending the note after a whole block", dose,
                  filler + QStringLiteral("x 2.5 mg") + high);
        // Collapsing is held back too, although these three blank lines would otherwise become
        // one.
        unchanged("lone surrogate, collapse", literal(QString(), CollapseBlankLinesAction{}),
                  QStringLiteral("a\n\n\n\nb") + low);
        // The 63 filler characters put the high half at index 63 and the low half at 64, so a
        // check that looks at 64 units at a time must carry its state over to the next block.
        QTest::newRow("surrogate pair across a block boundary")
            << dose << filler + high + low + QStringLiteral(" 2.5 mg")
            << filler + high + low + QStringLiteral(" 2.5 mg daily")
            << Changes{{QStringLiteral("2.5 mg"), QStringLiteral("2.5 mg daily"), std::nullopt}};

        QTest::newRow("collapse three blank lines")
            << literal(QString(), CollapseBlankLinesAction{}) << QStringLiteral("a\n\n\n\nb")
            << QStringLiteral("a\n\nb") << Changes{{QString(), QString(), QStringLiteral("Collapsed blank lines")}};
        // Two runs, of three and of two blank lines, each shrink to one, yet a single change
        // covers both. The matcher's "x" is not in the note, which shows that collapsing ignores
        // the matcher.
        QTest::newRow("blank lines holding spaces and tabs")
            << literal(QStringLiteral("x"), CollapseBlankLinesAction{}, true)
            << QStringLiteral("a\n \t\n\t\n\nb\n\n\nc") << QStringLiteral("a\n\nb\n\nc")
            << Changes{{QString(), QString(), QStringLiteral("Collapsed blank lines")}};
        unchanged("one blank line stays", literal(QString(), CollapseBlankLinesAction{}), QStringLiteral("a\n\nb"));

        // Nothing in this body may end the section: not the blank line, not "Note:" with text
        // after its colon, not the overlong label.
        const QString sectionBody = QStringLiteral("Start ramipril.\n\nNote: see above\n") + sixtyOneCharacterLabel +
                                    QStringLiteral("\nReview bloods.\n");
        // Pairs each way of writing the heading with a following heading, so that the forms are
        // tried both as the start of a section and as its end.
        const struct {
            const char* name;
            const char* headingLine;
            const char* nextHeading;
        } sections[] = {{"markdown heading", "## Plan", "## Follow-up"},
                        {"bold label with colon after", "  **Plan**:", "**Medications**"},
                        {"label with colon", "Plan:", "Follow up:"},
                        {"bare heading", "Plan", "### Social"}};
        for (const auto& section : sections) {
            const QString before = QStringLiteral("Assessment: stable.\n");
            const QString headingLine = QString::fromUtf8(section.headingLine) + QLatin1Char('\n');
            const QString after = QString::fromUtf8(section.nextHeading) + QStringLiteral("\nIn two weeks.");
            // Deleting the span of a heading takes its line and everything up to the next heading,
            // as one change. What remains is "Assessment: stable." followed directly by the next
            // heading, which stays.
            QTest::addRow("section to the next heading, %s", section.name)
                << heading(QStringLiteral(" plan "), DeleteSpanAction{}) << before + headingLine + sectionBody + after
                << before + after << Changes{removal(headingLine + sectionBody)};
        }
        // "**Plan**:" is a heading for "Plan", but with the colon inside the markers it is not.
        unchanged("colon inside the bold markers", heading(QStringLiteral("Plan"), DeleteSpanAction{}),
                  QStringLiteral("Intro\n**Plan:**\nStart ramipril."));
        unchanged("heading with more text on its line", heading(QStringLiteral("Plan"), DeleteLineAction{}),
                  QStringLiteral("Intro\nPlan for today\nStart ramipril."));
        // Unlike deleteSpan, deleteLine on a heading takes only that line and leaves the section's
        // body.
        QTest::newRow("heading line only")
            << heading(QStringLiteral("Plan"), DeleteLineAction{}) << QStringLiteral("Intro\n## Plan\nStart ramipril.")
            << QStringLiteral("Intro\nStart ramipril.") << Changes{removal(QStringLiteral("## Plan\n"))};
        // The match covers the markers and the colon but not the line break; otherwise "Start
        // ramipril." would move up onto the heading's line.
        QTest::newRow("heading replaced without its line break")
            << heading(QStringLiteral("Plan"), ReplaceAction{QStringLiteral("Management")})
            << QStringLiteral("Intro\n**Plan**:\nStart ramipril.")
            << QStringLiteral("Intro\nManagement\nStart ramipril.")
            << Changes{{QStringLiteral("**Plan**:"), QStringLiteral("Management"), std::nullopt}};

        QTest::newRow("line pattern deletes the whole line")
            << bloodPressureLine(DeleteLineAction{}) << QStringLiteral("x\n  BP 120/80  \ny") << QStringLiteral("x\ny")
            << Changes{removal(QStringLiteral("  BP 120/80  \n"))};
        // The spaces around the reading belong to the match and vanish with it, while the line
        // break stays. deleteLine in the row above takes the break as well.
        QTest::newRow("line pattern replaces the line's text")
            << bloodPressureLine(ReplaceAction{QStringLiteral("BP recorded")}) << QStringLiteral("x\n  BP 120/80  \ny")
            << QStringLiteral("x\nBP recorded\ny")
            << Changes{{QStringLiteral("  BP 120/80  "), QStringLiteral("BP recorded"), std::nullopt}};
        unchanged("line pattern needs the whole line", bloodPressureLine(DeleteLineAction{}),
                  QStringLiteral("x\nBP 120/80 sitting\ny"));
        // The word has to span the curly apostrophe in "Patient’s". For a line pattern even
        // deleteSpan removes the line break, so no blank line is left behind.
        QTest::newRow("word, vital and rest of line")
            << DeterministicRule{LinePatternMatcher{{SmartEditPlaceholder::word, LiteralToken{QStringLiteral(" ")},
                                                     SmartEditPlaceholder::vital, SmartEditPlaceholder::restOfLine}},
                                 DeleteSpanAction{}, std::nullopt}
            << QStringLiteral("Seen.\nPatient’s oxygen saturations 98% on air\nPlan:") << QStringLiteral("Seen.\nPlan:")
            << Changes{removal(QStringLiteral("Patient’s oxygen saturations 98% on air\n"))};
    }

    // The sizes are compared before the loop because a failed QCOMPARE returns from the slot;
    // without that, a missing change would be read past the end of the list.
    void applyRule() {
        QFETCH(DeterministicRule, rule);
        QFETCH(QString, note);
        QFETCH(QString, expected);
        QFETCH(Changes, changes);
        const RuleEngine::Application result = RuleEngine::applyRule(rule, note);
        QCOMPARE(result.text, expected);
        QCOMPARE(result.changes.size(), changes.size());
        for (qsizetype i = 0; i < changes.size(); ++i) {
            QCOMPARE(result.changes[i].removed, changes[i].removed);
            QCOMPARE(result.changes[i].inserted, changes[i].inserted);
            QCOMPARE(result.changes[i].note, changes[i].note);
        }
    }

    void vitalTakesTheLongestLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("oxygen saturations")
            << QStringLiteral("Oxygen saturations 98%") << QStringLiteral("Oxygen saturations");
        QTest::newRow("pulse rate") << QStringLiteral("pulse  rate 80") << QStringLiteral("pulse  rate");
        QTest::newRow("O2 sats") << QStringLiteral("O2 sats 97") << QStringLiteral("O2 sats");
        QTest::newRow("SpO2") << QStringLiteral("spo2 97") << QStringLiteral("spo2");
    }

    void vitalTakesTheLongestLabel() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        // The alternatives sit in a group, so the "^" holds for each of them. The pattern does not
        // carry its own case option; without the one given here, "spo2" would not match "SpO2".
        const QRegularExpression vital(QStringLiteral("^") + RuleEngine::vitalPattern(),
                                       QRegularExpression::CaseInsensitiveOption);
        QCOMPARE(vital.match(text).captured(), label);
    }

    // A regular expression takes the first alternative that fits, not the longest: with "pulse"
    // ahead of "pulse rate", "pulse rate 80" would yield just "pulse". Labels therefore run from
    // long to short, and a new one belongs at the place its length gives it.
    void vitalAlternationIsLongestFirstInStoredOrder() {
        QCOMPARE(RuleEngine::vitalPattern(),
                 QStringLiteral("(?:oxygen[ \\t]+saturations|oxygen[ \\t]+saturation|respiratory[ \\t]+rate|"
                                "capillary[ \\t]+refill|blood[ \\t]+pressure|temperature|heart[ \\t]+rate|"
                                "pulse[ \\t]+rate|afebrile|O2[ \\t]+sats|weight|height|pulse|SpO2|SaO2|sats|temp|"
                                "GCS|BMI|BP|HR|RR)"));
    }

    void literalPieces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        // Pins the exact escaping: the slash gets a backslash, the hyphen does not.
        // QRegularExpression::escape() would escape the hyphen too, so it cannot simply stand in
        // here.
        QTest::newRow("metacharacters, hyphen kept")
            << QStringLiteral("a-b.c/d\\e^$|?*+()[]{}")
            << QStringLiteral("a-b\\.c\\/d\\\\e\\^\\$\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}");
        QTest::newRow("leading space") << QStringLiteral(" mg") << QStringLiteral("[ \\t]+mg");
        // A run of white space, with its line break, becomes one gap, and so does a no-break
        // space. The gap itself matches only spaces and tabs.
        QTest::newRow("inner and trailing white space")
            << QStringLiteral("a \t\nb\u00A0") << QStringLiteral("a[ \\t]+b[ \\t]+");
        QTest::newRow("only white space") << QStringLiteral(" \n ") << QStringLiteral("[ \\t]+");
        QTest::newRow("empty") << QString() << QStringLiteral("[ \\t]+");
    }

    void literalPieces() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(RuleEngine::flexibleWhitespacePattern(text), pattern);
    }

    // No pattern is the answer for a line pattern without pieces, for a heading name that is blank
    // once trimmed, and for collapsing, whatever its matcher. Callers must handle the empty
    // optional.
    void matchersWithNothingToMatchHaveNoPattern() {
        QCOMPARE(RuleEngine::rulePattern(LinePatternMatcher{}, DeleteLineAction{}), std::nullopt);
        QCOMPARE(RuleEngine::rulePattern(SectionHeadingMatcher{QStringLiteral(" \n")}, DeleteSpanAction{}),
                 std::nullopt);
        QCOMPARE(RuleEngine::rulePattern(LiteralMatcher{QStringLiteral("a")}, CollapseBlankLinesAction{}),
                 std::nullopt);
        // An empty literal token still stands for a gap between the other pieces.
        QCOMPARE(RuleEngine::rulePattern(LinePatternMatcher{{LiteralToken{QString()}}}, ReplaceAction{}),
                 QStringLiteral("^[ \\t]*[ \\t]+[ \\t]*$"));
    }

    void changeSummaries_data() {
        QTest::addColumn<SmartEditChange>("change");
        QTest::addColumn<QString>("summary");
        QTest::newRow("note wins") << SmartEditChange{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n")}
                                   << QStringLiteral("n");
        // The inserted text is not empty but only white space, so once trimmed the change reads as
        // a removal, without an arrow.
        QTest::newRow("removal") << SmartEditChange{QStringLiteral(" BP 120/80\n"), QStringLiteral(" \n"), {}}
                                 << QStringLiteral("BP 120/80");
        QTest::newRow("replacement") << SmartEditChange{QStringLiteral("mg "), QStringLiteral(" milligrams"), {}}
                                     << QStringLiteral("mg → milligrams");
    }

    void changeSummaries() {
        QFETCH(SmartEditChange, change);
        QFETCH(QString, summary);
        QCOMPARE(change.summary(), summary);
    }
};

// Starts a QCoreApplication without a GUI, so these tests run with no display; anything that needs
// fonts or widgets cannot be tested here.
QTEST_GUILESS_MAIN(TestRuleEngine)
#include "TestRuleEngine.moc"
