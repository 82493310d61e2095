// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexiconCorrector.h"

#include "medication/MedicationGuidance.h"

#include <QTest>

using namespace vantrel;

using Groups = QList<QStringList>;

class TestDrugLexiconCorrector : public QObject {
    Q_OBJECT

    const DrugLexiconCorrector m_metformin{Groups{{QStringLiteral("Metformin")}}, {}};

private Q_SLOTS:
    void singleWordBeatsTheOverlappingLongerWindow() {
        const QList<DrugNameMatch> matches = m_metformin.findMatches(QStringLiteral("Metforman, 500 mg"));
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches[0].observed, QStringLiteral("metforman"));
        QCOMPARE(matches[0].suggestion, QStringLiteral("Metformin"));
        QCOMPARE(matches[0].score, 0.5 * (1.0 - 1.0 / 9.0) + 0.5);
        QVERIFY(m_metformin.bestMatch(QStringLiteral("metforman 500"))); // it would match on its own
    }

    void acceptanceNeedsScoreAndMarginOverOtherDrugs_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<QString>("suggestion"); // empty: no match
        QTest::newRow("clear winner") << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}}
                                      << QStringLiteral("Metformin");
        QTest::newRow("another drug within 0.05 cancels it")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Metformina")}} << QString();
        QTest::newRow("two names of one drug never compete")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin"), QStringLiteral("Metformina")}}
            << QStringLiteral("Metformin");
        QTest::newRow("another drug just beyond the margin")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Medforman")}}
            << QStringLiteral("Metformin");
        QTest::newRow("the first of equal names stays best")
            << QStringLiteral("metforman") << Groups{{QStringLiteral("Metformin"), QStringLiteral("Metformen")}}
            << QStringLiteral("Metformin");
        QTest::newRow("at two thirds it is accepted") << QStringLiteral("metxxxmin") << Groups{{QStringLiteral("Metformin")}}
                                                       << QStringLiteral("Metformin");
        QTest::newRow("below 0.65 it is not") << QStringLiteral("mexxxxmin") << Groups{{QStringLiteral("Metformin")}} << QString();
        QTest::newRow("a correctly spelled name is left alone")
            << QStringLiteral("metformin") << Groups{{QStringLiteral("Metformin")}} << QString();
        QTest::newRow("a window holding a lexicon name is left alone")
            << QStringLiteral("metforman metformin") << Groups{{QStringLiteral("Metformin")}} << QString();
        QTest::newRow("a name of four characters or fewer is never suggested")
            << QStringLiteral("eeses") << Groups{{QStringLiteral("EES")}} << QString();
        QTest::newRow("digits are no content word") << QStringLiteral("12345") << Groups{{QStringLiteral("12346")}} << QString();
    }
    void acceptanceNeedsScoreAndMarginOverOtherDrugs() {
        QFETCH(QString, window);
        QFETCH(Groups, groups);
        QFETCH(QString, suggestion);
        const std::optional<DrugNameMatch> match = DrugLexiconCorrector(groups, {}).bestMatch(window);
        QCOMPARE(match ? match->suggestion : QString(), suggestion);
        if (match) {
            QCOMPARE(match->observed, window);
            QVERIFY(match->score >= 0.65);
        }
    }

    void namesOfFourCharactersOrFewerAreOnlyKnown() {
        const DrugLexiconCorrector corrector(Groups{{QStringLiteral("Lasix"), QStringLiteral("EES"), QStringLiteral("--")}}, {});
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
        QCOMPARE(corrector.bestSimilarity(QStringLiteral("take it at night")), 0.0);
        QCOMPARE(corrector.bestSimilarity(QStringLiteral("12345")), 0.0);
        QCOMPARE(corrector.bestSimilarity(QString()), 0.0);
        // Without the stop words the same span resembles a drug.
        QVERIFY(DrugLexiconCorrector(Groups{{QStringLiteral("Nitrazepam")}}, {}).bestSimilarity(QStringLiteral("take it at night")) > 0);
    }

    void aRepeatedGarbleIsReportedOnceAndBestFirst() {
        const DrugLexiconCorrector corrector(Groups{{QStringLiteral("Metformin")}, {QStringLiteral("Warfarin")}}, {});
        const QList<DrugNameMatch> matches =
            corrector.findMatches(QStringLiteral("Warfrin 5 mg, metforman bd and metforman again"));
        QCOMPARE(matches.size(), 2);
        QCOMPARE(matches[0].suggestion, QStringLiteral("Metformin")); // 0.944 before 0.9375
        QCOMPARE(matches[1].observed, QStringLiteral("warfrin"));
    }

    void shippedLexiconJoinsWordsSplitBySpeech() {
        const QList<DrugNameMatch> matches = DrugLexiconCorrector::shared().findMatches(QStringLiteral("Started meta pro lol 25 mg"));
        QVERIFY(!matches.isEmpty());
        QCOMPARE(matches[0].observed, QStringLiteral("meta pro lol"));
        QCOMPARE(matches[0].suggestion, QStringLiteral("metoprolol"));
    }

    void guidanceBlockListsTheMatchesBetweenFixedLines() {
        QCOMPARE(medicationGuidanceBlock({}), QString());
        const QString block = medicationGuidanceBlock(m_metformin.findMatches(QStringLiteral("metforman 500 mg")));
        const QString expected = QStringLiteral(
            "\nMedication spelling guidance \u2014 internal instruction for you only.\n"
            "Do NOT copy this section, a heading or a \"transcription errors\" note into the document,\n"
            "nor present these as a list to the reader. Speech recognition may have garbled these\n"
            "medication names. Where the surrounding clinical context clearly supports it, silently\n"
            "use the corrected spelling in the note; otherwise keep the dictated wording exactly and\n"
            "append \"[unclear]\" after it. These fix drug NAMES only \u2014 never change any dose,\n"
            "strength, frequency or route. Garbles:\n"
            "- \"metforman\" -> Metformin\n"
            "(End of internal guidance \u2014 none of the above may appear in the document.)\n");
        QCOMPARE(block, expected);
        QCOMPARE(block.indexOf(QStringLiteral("Garbles:")) + 8, 533);
    }
};

QTEST_GUILESS_MAIN(TestDrugLexiconCorrector)
#include "TestDrugLexiconCorrector.moc"
