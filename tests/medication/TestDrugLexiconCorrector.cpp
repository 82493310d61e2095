// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconCorrector.h"
#include "medication/DrugNames.h"
#include "medication/MedicationGuidance.h"

#include <QTest>

using namespace vantrel;

using Groups = QList<QStringList>;

namespace {

/**
 * The rules of judging a window read plainly: every lexicon name scored in full, in lexicon order, the best
 * the first of the highest, the runner-up the highest of the other drugs.
 */
std::optional<DrugNameMatch> plainBestMatch(const DrugLexiconCorrector& corrector, const QSet<QString>& stopWords,
                                            const QString& window) {
    // Empty parts are skipped, so the word checks below see only real words. The window itself is
    // scored unsplit, with its spaces counted in its length.
    const QStringList words = window.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto isContent = [&](const QString& word) {
        // A content word has at least four characters, is not all digits and is not a stop word.
        // "500" fails on length already; the digit test is what stops longer numbers such as
        // "12345".
        return word.size() >= 4 && !std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }) &&
               !stopWords.contains(word);
    };
    // Three refusals come before any scoring: a word that is itself a known name, no content word
    // at all, or the whole window being a known name. The last is a separate test because the
    // check by word cannot see a name of several words such as "insulin glargine". Past this point
    // the window holds at least four characters, so the length ratio below never divides by zero.
    if (std::any_of(words.cbegin(), words.cend(),
                    [&](const QString& word) { return corrector.exactNames().contains(word); }) ||
        std::none_of(words.cbegin(), words.cend(), isContent) || corrector.exactNames().contains(window))
        return std::nullopt;
    const QString key = DrugNames::phoneticKey(window);
    const QList<DrugLexiconCorrector::LexiconEntry>& lexicon = corrector.lexicon();
    // Names skipped for their length get no entry, so a position here is not a lexicon index. Each
    // entry therefore carries its own index, and `best` is a position in this list.
    QList<std::pair<qsizetype, double>> scored; // lexicon index, score
    qsizetype best = -1;
    for (qsizetype index = 0; index < lexicon.size(); ++index) {
        const QString& norm = lexicon.at(index).norm;
        // The ratio is the shorter length over the longer. For a window of 20 characters, a name
        // of 7 gives 0.35 and is skipped, while one of 8 gives 0.4 and is scored. A skipped name
        // cannot act as runner-up either. The casts keep the division from being done in whole
        // numbers.
        if (1.0 - double(std::abs(window.size() - norm.size())) / double(std::max(window.size(), norm.size())) < 0.36)
            continue;
        const double s = DrugNames::nameSimilarity(window, norm);
        const double p = DrugNames::nameSimilarity(key, lexicon.at(index).phonetic);
        // Sound can raise a score but never lower it. "metforman" against "metformin" has a
        // spelling score of 8/9 and equal keys, so it gets 0.5 * 0.889 + 0.5 = 0.944. Where the
        // keys are further apart than the spelling, the spelling score stands alone.
        scored.append({index, std::max(s, 0.5 * s + 0.5 * p)});
        // The strict comparison leaves the earlier name in place on a tie, so lexicon order
        // decides between equal scores.
        if (best < 0 || scored.back().second > scored.at(best).second)
            best = scored.size() - 1;
    }
    if (best < 0)
        return std::nullopt;
    const auto [bestIndex, bestScore] = scored.at(best);
    // The runner-up stays 0 when only one drug was scored, and the margin test then passes for any
    // score that is high enough. Names in the same group as the best are passed over, since they
    // mean the same drug.
    double runnerUp = 0;
    for (const auto& [index, score] : std::as_const(scored)) {
        if (lexicon.at(index).group != lexicon.at(bestIndex).group)
            runnerUp = std::max(runnerUp, score);
    }
    // Both bounds are inclusive on the accepting side: a score of exactly 0.65 passes. The
    // runner-up does not have to reach 0.65 itself to cancel a match.
    if (bestScore < 0.65 || bestScore - runnerUp < 0.05)
        return std::nullopt;
    return DrugNameMatch{window, lexicon.at(bestIndex).display, bestScore};
}

/**
 * Phrases near the shipped names, where the judgement is close: each name with a letter dropped, two letters
 * swapped, a vowel changed or a letter doubled, split in two words, and with a common word before or after it.
 * The edits at one place in a name fall at every third letter, from a start that moves on with each name, so
 * that the lexicon as a whole still has each edit at each place (first and last letters included) while the
 * plain scoring, which compares every phrase with every name, stays affordable.
 */
QStringList phrasesNearTheShippedNames(const DrugLexiconCorrector& corrector) {
    // With a stride of 3, the names at index 0, 1 and 2 are edited from letters 0, 1 and 2
    // onwards. For a name of nine letters these are 0, 3, 6, then 1, 4, 7, then 2, 5, 8, so three
    // neighbouring names cover all places between them.
    constexpr qsizetype editStride = 3;
    QStringList phrases;
    const QStringList neighbours{QStringLiteral("daily"), QStringLiteral("started"), QStringLiteral("500"),
                                 QStringLiteral("tablets")};
    for (qsizetype index = 0; index < corrector.lexicon().size(); ++index) {
        const DrugLexiconCorrector::LexiconEntry& entry = corrector.lexicon().at(index);
        const QString& name = entry.norm;
        // The unedited name goes in as well, so that the refusal of correctly spelled names is
        // compared too.
        phrases.append(name);
        for (qsizetype at = index % editStride; at < name.size(); at += editStride) {
            phrases.append(QString(name).remove(at, 1));
            // The last letter has no right neighbour to swap with.
            if (at + 1 < name.size()) {
                QString swapped = name;
                std::swap(swapped[at], swapped[at + 1]);
                phrases.append(swapped);
            }
            // An "a" becomes "e" and any other vowel becomes "a", so the letter really changes.
            // "metformin" edited at letter 7 gives "metforman".
            if (QStringView(u"aeiou").contains(name[at]))
                phrases.append(QString(name).replace(at, 1, name[at] == u'a' ? u'e' : u'a'));
        }
        // The middle letter is doubled: "metformin" has its middle at 9 / 2 = 4, which gives
        // "metfoormin".
        phrases.append(QString(name).insert(name.size() / 2, name[name.size() / 2]));
        // The split at the middle gives "metf ormin". In a name of several words the new space can
        // land beside an existing one, and simplified() reduces the pair to a single space.
        phrases.append(QString(name).insert(name.size() / 2, u' ').simplified());
        // The name loses its last letter here and its first letter in the next phrase, so the
        // common word always stands beside a misspelled name. Choosing the word by group gives all
        // names of one drug the same neighbours.
        phrases.append(neighbours.at(entry.group % neighbours.size()) + QLatin1Char(' ') + name.left(name.size() - 1));
        phrases.append(name.mid(1) + QLatin1Char(' ') + neighbours.at((entry.group + 1) % neighbours.size()));
    }
    // Edits can coincide; swapping two equal letters, for instance, gives back the name itself.
    // Each phrase is kept once, so the counts taken over the list are of distinct phrases.
    phrases.removeDuplicates();
    return phrases;
}

} // namespace

// Pins down how DrugLexiconCorrector chooses and reports matches. Small hand-made lexicons fix
// each acceptance rule with scores that can be worked out on paper, and the shipped lexicon is
// then used to compare the corrector with the plain scoring above over thousands of phrases. In a
// Groups value each inner list holds the names of one drug. The shared m_metformin knows a single
// drug and has no stop words.
class TestDrugLexiconCorrector : public QObject {
    Q_OBJECT

    const DrugLexiconCorrector m_metformin{Groups{{QStringLiteral("Metformin")}}, {}};

private Q_SLOTS:
    void singleWordBeatsTheOverlappingLongerWindow() {
        const QList<DrugNameMatch> matches = m_metformin.findMatches(QStringLiteral("Metforman, 500 mg"));
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches[0].observed, QStringLiteral("metforman"));
        QCOMPARE(matches[0].suggestion, QStringLiteral("Metformin"));
        // One letter of nine differs and the phonetic keys are equal, which gives about 0.944.
        QCOMPARE(matches[0].score, 0.5 * (1.0 - 1.0 / 9.0) + 0.5);
        QVERIFY(m_metformin.bestMatch(QStringLiteral("metforman 500"))); // it would match on its own
    }

    // Each row gives a window, a lexicon and the expected suggestion. The column names must stay
    // the same as those fetched in the test function below.
    void acceptanceNeedsScoreAndMarginOverOtherDrugs_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<QString>("suggestion"); // empty: no match
        QTest::newRow("clear winner") << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}}
                                      << QStringLiteral("Metformin");
        // "Metformina" is two edits away in ten letters, 0.8 by spelling, and has the same key, so
        // it scores 0.9. The best is 0.944, and the difference of 0.044 is too small.
        QTest::newRow("another drug within 0.05 cancels it")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Metformina")}}
            << QString();
        QTest::newRow("two names of one drug never compete")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin"), QStringLiteral("Metformina")}}
            << QStringLiteral("Metformin");
        // "Medforman" is one letter of nine away and scores 0.889 by spelling. That leaves a
        // margin of 0.056 below 0.944.
        QTest::newRow("another drug just beyond the margin")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Medforman")}}
            << QStringLiteral("Metformin");
        // Both names differ from the window in one vowel and score 0.944, so only their order in
        // the lexicon separates them.
        QTest::newRow("the first of equal names stays best")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin"), QStringLiteral("Metformen")}}
            << QStringLiteral("Metformin");
        // Three of nine letters differ, so spelling alone gives 0.667.
        QTest::newRow("at two thirds it is accepted")
            << QStringLiteral("metxxxmin") << Groups{{QStringLiteral("Metformin")}} << QStringLiteral("Metformin");
        // One more wrong letter leaves 5 of 9, or 0.556 by spelling, and the sound does not lift
        // it over the bound.
        QTest::newRow("below 0.65 it is not")
            << QStringLiteral("mexxxxmin") << Groups{{QStringLiteral("Metformin")}} << QString();
        // At the index's bounds, in whole numbers: a name kept by spelling alone at 3 of 10 letters (its key 3 of
        // 5 apart), kept by spelling and sound at 5 of 10 letters and 1 of 5 key letters (0.5 and 0.8, exactly
        // 0.65), and at 4 of 11 letters and 2 of 6 key letters; a runner-up at 4 of 11 letters, the limit of
        // spelling alone for the runner-up floor, cancels that last one.
        QTest::newRow("at the limit of spelling alone")
            << QStringLiteral("tanobedisa") << Groups{{QStringLiteral("Tamobelira")}} << QStringLiteral("Tamobelira");
        QTest::newRow("at the limit of spelling and sound together")
            << QStringLiteral("tomabilana") << Groups{{QStringLiteral("Tamobelira")}} << QStringLiteral("Tamobelira");
        // Spelling gives 7/11 = 0.636 and sound 4/6 = 0.667. Their mean, 0.652, is only just
        // enough, though neither the spelling nor a small rounding up would show it.
        QTest::newRow("at the limit of spelling and sound, longer")
            << QStringLiteral("tamobeliras") << Groups{{QStringLiteral("Tomabedinas")}}
            << QStringLiteral("Tomabedinas");
        // The runner-up scores 7/11 = 0.636, which is below acceptance in its own right, but it is
        // only 0.015 behind the best and so cancels it.
        QTest::newRow("a runner-up at the limit of spelling alone cancels it")
            << QStringLiteral("tamobeliras") << Groups{{QStringLiteral("Tomabedinas")}, {QStringLiteral("Tanobedisaf")}}
            << QString();
        QTest::newRow("a correctly spelled name is left alone")
            << QStringLiteral("metformin") << Groups{{QStringLiteral("Metformin")}} << QString();
        QTest::newRow("a window holding a lexicon name is left alone")
            << QStringLiteral("metforman metformin") << Groups{{QStringLiteral("Metformin")}} << QString();
        QTest::newRow("a name of four characters or fewer is never suggested")
            << QStringLiteral("eeses") << Groups{{QStringLiteral("EES")}} << QString();
        // The two numbers share four of five characters, 0.8 by spelling, so the score would not
        // keep them apart; the content word rule does.
        QTest::newRow("digits are no content word")
            << QStringLiteral("12345") << Groups{{QStringLiteral("12346")}} << QString();
    }
    void acceptanceNeedsScoreAndMarginOverOtherDrugs() {
        QFETCH(QString, window);
        QFETCH(Groups, groups);
        QFETCH(QString, suggestion);
        const std::optional<DrugNameMatch> match = DrugLexiconCorrector(groups, {}).bestMatch(window);
        // No match is turned into an empty string, which lets one column express both outcomes.
        QCOMPARE(match ? match->suggestion : QString(), suggestion);
        if (match) {
            QCOMPARE(match->observed, window);
            QVERIFY(match->score >= 0.65);
        }
    }

    void namesOfFourCharactersOrFewerAreOnlyKnown() {
        const DrugLexiconCorrector corrector(
            Groups{{QStringLiteral("Lasix"), QStringLiteral("EES"), QStringLiteral("--")}}, {});
        // "--" has no letters to keep and ends up in neither collection. "EES" is in the exact
        // names, so it is recognised when spelled correctly, but it has no lexicon entry to be
        // suggested from.
        QCOMPARE(corrector.exactNames(), (QSet<QString>{QStringLiteral("lasix"), QStringLiteral("ees")}));
        QCOMPARE(corrector.lexicon().size(), 1);
        QCOMPARE(corrector.lexicon()[0].phonetic, QStringLiteral("lsks"));
    }

    void stopWordsAndShortWindowsFindNothing() {
        const DrugLexiconCorrector corrector(Groups{{QStringLiteral("Tacrolimus")}, {QStringLiteral("Nitrazepam")}},
                                             {QStringLiteral("take"), QStringLiteral("night")});
        QVERIFY(corrector.findMatches(QString()).isEmpty());
        QVERIFY(corrector.findMatches(QStringLiteral(" ... ")).isEmpty());
        QVERIFY(corrector.findMatches(QStringLiteral("a pt is ok")).isEmpty());
        QVERIFY(!corrector.bestMatch(QStringLiteral("night")));
        // "take" and "night" are stop words, and "it" and "at" are too short, so no content word
        // is left and the similarity is exactly 0.
        QCOMPARE(corrector.bestSimilarity(QStringLiteral("take it at night")), 0.0);
        QCOMPARE(corrector.bestSimilarity(QStringLiteral("12345")), 0.0);
        QCOMPARE(corrector.bestSimilarity(QString()), 0.0);
        // Without the stop words the same span resembles a drug.
        QVERIFY(DrugLexiconCorrector(Groups{{QStringLiteral("Nitrazepam")}}, {})
                    .bestSimilarity(QStringLiteral("take it at night")) > 0);
    }

    void aRepeatedGarbleIsReportedOnceAndBestFirst() {
        const DrugLexiconCorrector corrector(Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Warfarin")}}, {});
        const QList<DrugNameMatch> matches =
            corrector.findMatches(QStringLiteral("Warfrin 5 mg, metforman bd and metforman again"));
        // "metforman" occurs twice in the text but is reported once.
        QCOMPARE(matches.size(), 2);
        // The order follows the score, not the place in the text, where "Warfrin" comes first. It
        // lacks one letter of eight and sounds the same: 0.5 * 0.875 + 0.5 = 0.9375.
        QCOMPARE(matches[0].suggestion, QStringLiteral("Metformin")); // 0.944 before 0.9375
        QCOMPARE(matches[1].observed, QStringLiteral("warfrin"));
    }

    void shippedLexiconJoinsWordsSplitBySpeech() {
        const QList<DrugNameMatch> matches =
            DrugLexiconCorrector::shared().findMatches(QStringLiteral("Started meta pro lol 25 mg"));
        QVERIFY(!matches.isEmpty());
        // The observed text keeps the spaces between the fragments, so it can still be found in
        // the dictated words.
        QCOMPARE(matches[0].observed, QStringLiteral("meta pro lol"));
        QCOMPARE(matches[0].suggestion, QStringLiteral("metoprolol"));
    }

    void theIndexFindsWhatScoringEveryNameFinds() {
        // The corrector gets the same stop words that are passed to plainBestMatch below. If the
        // two differed, the answers could disagree without any error in the index.
        const DrugLexiconCorrector corrector(DrugLexicon::groups(), DrugLexicon::stopWords());
        const QStringList phrases = phrasesNearTheShippedNames(corrector);
        // Guards against a generator or lexicon that yields few phrases, with which the comparison
        // would prove little.
        QVERIFY(phrases.size() > 15000);
        qsizetype matched = 0;
        for (const QString& phrase : phrases) {
            const std::optional<DrugNameMatch> plain = plainBestMatch(corrector, DrugLexicon::stopWords(), phrase);
            // The optionals are compared as a whole, so the two must also agree on when there is
            // no match.
            QCOMPARE(corrector.bestMatch(phrase), plain);
            matched += plain ? 1 : 0;
        }
        // Both kinds of answer are in the table in numbers.
        QVERIFY2(matched > phrases.size() / 10 && phrases.size() - matched > phrases.size() / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(phrases.size())));
    }

    void guidanceBlockListsTheMatchesBetweenFixedLines() {
        // Without matches there is no block at all, not even the fixed lines.
        QCOMPARE(medicationGuidanceBlock({}), QString());
        const QString block = medicationGuidanceBlock(m_metformin.findMatches(QStringLiteral("metforman 500 mg")));
        const QString expected =
            QStringLiteral("\nMedication spelling guidance \u2014 internal instruction for you only.\n"
                           "Do NOT copy this section, a heading or a \"transcription errors\" note into the document,\n"
                           "nor present these as a list to the reader. Speech recognition may have garbled these\n"
                           "medication names. Where the surrounding clinical context clearly supports it, silently\n"
                           "use the corrected spelling in the note; otherwise keep the dictated wording exactly and\n"
                           "append \"[unclear]\" after it. These fix drug NAMES only \u2014 never change any dose,\n"
                           "strength, frequency or route. Garbles:\n"
                           "- \"metforman\" -> Metformin\n"
                           "(End of internal guidance \u2014 none of the above may appear in the document.)\n");
        QCOMPARE(block, expected);
        // The 8 is the length of "Garbles:", so this fixes the length of the text up to and
        // including that word, counted in UTF-16 units with each dash as one.
        QCOMPARE(block.indexOf(QStringLiteral("Garbles:")) + 8, 533);
    }
};

// The tests run with a QCoreApplication and need no display. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDrugLexiconCorrector)
#include "TestDrugLexiconCorrector.moc"
