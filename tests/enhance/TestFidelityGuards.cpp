// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/FidelityGuards.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::guards;

namespace {

// Pins the texts and helper functions that keep a language model to what was dictated.
// appendGuards adds the fidelity rules to a prompt, in whole or in part, depending on which rules
// the prompt already holds and where it came from. For edits of one passage,
// instructionPassageMessage wraps the input in tags and extractPassage takes the new text out of
// the reply. replaceEmDashes tidies punctuation. The functions work on their arguments alone, so
// the cases need no set-up and no order.
const QString doseSentence = QStringLiteral("Never 'correct' a dictated dose to the guideline.");
// It starts in lower case because these words stand in the middle of a sentence in the guard, and
// the search for them depends on case.
const QString medicationSentence = QStringLiteral("never write a medication name inferred from the clinical context");

} // namespace

class TestFidelityGuards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The sizes are UTF-8 bytes, not characters: an em dash counts as three. A change of wording
    // that alters the length shows up here at once.
    void guardTextsHaveTheirPublishedSizes() {
        QCOMPARE(fidelityGuard().toUtf8().size(), 1586);
        QCOMPARE(medicationNamesGuard().toUtf8().size(), 564);
        QCOMPARE(fidelityGuardForPassageEdit().toUtf8().size(), 1772);
        // The guard brings its own leading newline. With the one appendGuards puts before it, a
        // blank line separates it from the prompt.
        QVERIFY(fidelityGuard().startsWith(QStringLiteral("\n# Fidelity (highest priority \u2014 overrides")));
        QVERIFY(fidelityGuard().endsWith(QStringLiteral("these rules govern the value only.")));
        QVERIFY(medicationNamesGuard().endsWith(
            QStringLiteral("a fluently written wrong drug is more dangerous than an obvious garble.")));
        QVERIFY(!fidelityGuardForPassageEdit().contains(QStringLiteral("Speech recognition sometimes garbles")));
    }

    // There are three outcomes: the whole guard is added, only the medication rule is added, or
    // the prompt comes back unchanged.
    void guardIsAppendedOnce_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("expected");
        const int library = int(PromptOrigin::library);
        const int outside = int(PromptOrigin::outside);
        QTest::newRow("empty prompt") << QString() << library << QStringLiteral("\n") + fidelityGuard();
        QTest::newRow("plain prompt") << QStringLiteral("Write a note.") << library
                                      << QStringLiteral("Write a note.\n") + fidelityGuard();
        // This dose sentence ends at "guideline" where the current guard goes on with "or standard
        // dose", and it still counts as the dose rule, so only the missing part is added.
        QTest::newRow("older copy without the medication rule")
            << doseSentence << library << doseSentence + QStringLiteral("\n") + medicationNamesGuard();
        QTest::newRow("both rules present")
            << doseSentence + medicationSentence << library << doseSentence + medicationSentence;
        // The medication rule alone is not enough: without a recognised dose rule the whole guard
        // follows, even if that repeats the medication rule.
        QTest::newRow("dose rule in capitals does not count")
            << doseSentence.toUpper() + medicationSentence << library
            << doseSentence.toUpper() + medicationSentence + QStringLiteral("\n") + fidelityGuard();
        // For a prompt from outside, its own claim to hold the rules does not count, so the guard
        // is added regardless.
        QTest::newRow("prompt from outside claiming both rules")
            << doseSentence + medicationSentence << outside
            << doseSentence + medicationSentence + QStringLiteral("\n") + fidelityGuard();
        QTest::newRow("passage guard satisfies both rules")
            << fidelityGuardForPassageEdit() << library << fidelityGuardForPassageEdit();
    }
    void guardIsAppendedOnce() {
        QFETCH(QString, prompt);
        QFETCH(int, origin);
        QFETCH(QString, expected);
        const QString guarded = appendGuards(prompt, PromptOrigin(origin));
        QCOMPARE(guarded, expected);
        // A second call must add nothing, or guards would pile up. It uses the default origin,
        // under which the rules found in the text count, even for the row that began as outside.
        QCOMPARE(appendGuards(guarded), guarded);
    }

    // The text is written out in full instead of being built from fidelityGuard(), so a changed
    // word or line break fails here even if the length stays the same.
    void assembledPromptMatchesByteForByte() {
        const QString expected =
            QStringLiteral("Tidy this.\n"
                           "\n"
                           "# Fidelity (highest priority \u2014 overrides any conflicting instruction above)\n"
                           "- Preserve the VALUE of every number, dose, unit, route and date exactly as dictated.\n"
                           "  Never change a magnitude and never substitute a different value.\n"
                           "- Never 'correct' a dictated dose to the guideline or standard dose you would expect.\n"
                           "  A dictated value is a clinical fact, not a typo. Never annotate a value as a typo,\n"
                           "  and never replace it with what you think it should have been.\n"
                           "- Speech recognition sometimes garbles a medication name into a non-word or an\n"
                           "  unrelated word. If you are not certain which medication was meant \u2014 from the\n"
                           "  dictation itself or from a correction listed earlier in these instructions \u2014 keep\n"
                           "  the dictated wording and append [unclear] after it. Never delete the garbled\n"
                           "  words, and never write a medication name inferred from the clinical context:\n"
                           "  a fluently written wrong drug is more dangerous than an obvious garble.\n"
                           "- Never state a result, date, or finding that was not dictated. If something was\n"
                           "  described as pending, or was not mentioned, say so rather than inferring it.\n"
                           "- Never calculate or infer a calendar year from a relative time reference such as\n"
                           "  \"eighteen months ago\". Only write a year that was spoken as a year.\n"
                           "- NOTATION is not fidelity. Rewriting a spoken number into digits and abbreviated\n"
                           "  units (\"three hundred and twenty five picograms per mil\" -> \"325 pg/mL\") changes\n"
                           "  the form, not the value, so it is allowed \u2014 and required where the prompt above\n"
                           "  asks for it. Follow the prompt on notation; these rules govern the value only.");
        QCOMPARE(appendGuards(QStringLiteral("Tidy this.")), expected);
    }

    // A focus that is absent, empty or equal to the passage adds no block. The comparison is
    // exact, so " A b. " with its spaces counts as different and is passed on untrimmed.
    void passageMessageTagsItsParts_data() {
        QTest::addColumn<QString>("focus"); // null: absent
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("<instruction>\n fix \n</instruction>\n\n<passage>\nA b.\n</passage>");
        QTest::newRow("no focus") << QString() << base;
        QTest::newRow("empty focus") << QStringLiteral("") << base;
        QTest::newRow("focus equal to the passage") << QStringLiteral("A b.") << base;
        QTest::newRow("focus differing by spaces")
            << QStringLiteral(" A b. ") << base + QStringLiteral("\n\n<focus>\n A b. \n</focus>");
    }
    void passageMessageTagsItsParts() {
        QFETCH(QString, focus);
        QFETCH(QString, expected);
        // A null string becomes nullopt, while the empty row stays a present but empty focus, so
        // the two are tested apart.
        const std::optional<QString> optionalFocus = focus.isNull() ? std::nullopt : std::optional<QString>(focus);
        QCOMPARE(instructionPassageMessage(QStringLiteral(" fix "), QStringLiteral("A b."), optionalFocus), expected);
    }

    // With an opening tag followed by a closing one, the trimmed text between them is returned.
    // Otherwise the whole reply is trimmed and any stray tag stays in it.
    void passageIsExtractedFromTheReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tagged") << QStringLiteral("Sure:\n<passage>\n New text. \n</passage> done")
                                << QStringLiteral("New text.");
        QTest::newRow("no closing tag") << QStringLiteral(" <passage>New text. ")
                                        << QStringLiteral("<passage>New text.");
        QTest::newRow("no tags") << QStringLiteral("\n Just text \n") << QStringLiteral("Just text");
        QTest::newRow("closing tag before opening")
            << QStringLiteral("</passage> x <passage> y") << QStringLiteral("</passage> x <passage> y");
    }
    void passageIsExtractedFromTheReply() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QCOMPARE(extractPassage(reply), expected);
    }

    void emDashesBecomeHyphens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaced") << QStringLiteral("word \u2014  word") << QStringLiteral("word - word");
        QTest::newRow("tight") << QStringLiteral("a\u2014b") << QStringLiteral("a - b");
        QTest::newRow("tabs") << QStringLiteral("a\t\u2014\tb") << QStringLiteral("a - b");
        // Spaces and tabs around the dash are swallowed, but a newline is not, or two lines would
        // be joined. The first line therefore ends in a space.
        QTest::newRow("end of line keeps the newline") << QStringLiteral("a \u2014\nb") << QStringLiteral("a - \nb");
        QTest::newRow("en dash untouched") << QStringLiteral("a \u2013 b") << QStringLiteral("a \u2013 b");
        QTest::newRow("no dash") << QStringLiteral("plain") << QStringLiteral("plain");
    }
    void emDashesBecomeHyphens() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(replaceEmDashes(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestFidelityGuards)
#include "TestFidelityGuards.moc"
