// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LiteralOccurrences.h"

#include <QTest>

#include <algorithm>

using namespace vantrel;
using literals::Occurrence;

// Checks how literals::claim finds needles in a text, and the helpers around it. An Occurrence
// holds a start, a length and a needle index; needles are served in list order, and a stretch once
// claimed is closed to the later ones. The same rules are then checked with case and spacing
// folded, where positions must still refer to the unfolded text. The remaining tests compare
// occurring with separate claims, pass claims on to splice, and check the order longestFirst
// gives.
Q_DECLARE_METATYPE(literals::Occurrence)

class TestLiteralOccurrences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void claim_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("needles");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<QList<Occurrence>>("reserved");
        QTest::addColumn<QList<Occurrence>>("expected");
        // Jones at 5 lies inside the claimed 0 to 9, so needle 1 gets just the one at 15.
        QTest::newRow("earlier needle claims, later one inside it is skipped")
            << "Mary Jones saw Jones" << QStringList{"Mary Jones", "Jones"} << false << QList<Occurrence>{}
            << QList<Occurrence>{{0, 10, 0}, {15, 5, 1}};
        // bcd takes 1 to 3 and cdef would need 2 to 5, so sharing two characters is enough to lose
        // the claim.
        QTest::newRow("later needle overlapping only partly is skipped too")
            << "abcdef" << QStringList{"bcd", "cdef"} << false << QList<Occurrence>{} << QList<Occurrence>{{1, 3, 0}};
        QTest::newRow("touching occurrences both count")
            << "aaaa" << QStringList{"aa"} << false << QList<Occurrence>{} << QList<Occurrence>{{0, 2, 0}, {2, 2, 0}};
        QTest::newRow("case matters") << "Ann ann" << QStringList{"ann"} << false << QList<Occurrence>{}
                                      << QList<Occurrence>{{4, 3, 0}};
        // Skipping the empty needle must not renumber the rest, so b is still reported as needle
        // 1.
        QTest::newRow("empty needle is ignored")
            << "abc" << QStringList{"", "b"} << false << QList<Occurrence>{} << QList<Occurrence>{{1, 1, 1}};
        // Ann at 4 runs on into Annabel and ann at 12 differs in case, which leaves 0 and 17.
        QTest::newRow("whole words skip a needle inside a longer word")
            << "Ann Annabel ann. Ann" << QStringList{"Ann"} << true << QList<Occurrence>{}
            << QList<Occurrence>{{0, 3, 0}, {17, 3, 0}};
        QTest::newRow("whole words: digits count as word characters")
            << "12 123 12." << QStringList{"12"} << true << QList<Occurrence>{}
            << QList<Occurrence>{{0, 2, 0}, {7, 2, 0}};
        QTest::newRow("a reserved stretch is never matched and not returned")
            << "Ann met Ann" << QStringList{"Ann"} << false << QList<Occurrence>{{0, 3, 0}}
            << QList<Occurrence>{{8, 3, 0}};
    }
    void claim() {
        QFETCH(QString, text);
        QFETCH(QStringList, needles);
        QFETCH(bool, wholeWords);
        QFETCH(QList<Occurrence>, reserved);
        QFETCH(QList<Occurrence>, expected);
        QCOMPARE(literals::claim(text, needles, {wholeWords, reserved, false, false}), expected);
    }

    void foldedMatchingMapsBackOntoTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("needles");
        QTest::addColumn<QList<Occurrence>>("expected");
        QTest::newRow("any case") << "ANN LEE, ann lee" << QStringList{"Ann Lee"}
                                  << QList<Occurrence>{{0, 7, 0}, {9, 7, 0}};
        // The lengths are those of the text and not of the needle: 9 with three spaces between the
        // words, 8 with a line break and a tab.
        QTest::newRow("a run of spaces and a line break match one space")
            << "Ann   Lee\nAnn\n\tLee" << QStringList{"Ann Lee"} << QList<Occurrence>{{0, 9, 0}, {10, 8, 0}};
        QTest::newRow("whole words: never inside a word")
            << "Annexin ANN" << QStringList{"ann"} << QList<Occurrence>{{8, 3, 0}};
        // The g before the bracket is a word character, but the needle's own first character is
        // not one, so the match at 4 stands.
        QTest::newRow("whole words: a needle edged by punctuation needs no space")
            << "ring(03) 9555 0142" << QStringList{"(03) 9555 0142"} << QList<Occurrence>{{4, 14, 0}};
        QTest::newRow("a later needle ending in an earlier one's stretch")
            << "Mary Jones" << QStringList{"Mary Jones", "jones", "ARY"} << QList<Occurrence>{{0, 10, 0}};
        // he is also found at 1, ending where she ends, but there it is inside a word, so that
        // place goes to needle 1.
        QTest::newRow("suffix needles found at the same place")
            << "she Lee, he" << QStringList{"he", "she"} << QList<Occurrence>{{9, 2, 0}, {0, 3, 1}};
    }
    void foldedMatchingMapsBackOntoTheText() {
        QFETCH(QString, text);
        QFETCH(QStringList, needles);
        QFETCH(QList<Occurrence>, expected);
        literals::ClaimOptions options;
        options.wholeWords = true;
        options.anyCase = true;
        options.anySpacing = true;
        QList<Occurrence> found = literals::claim(text, needles, options);
        // A row may list its claims by needle, while claim returns them by position. Just the
        // expected list is sorted, so the order of the result is tested too.
        std::sort(expected.begin(), expected.end(),
                  [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
        QCOMPARE(found, expected);
    }

    void overlappingReservedStretchesKeepEveryPartReserved() {
        // The words start at 0, 3, 6, 9 and 12. The one at 6 is covered by the second stretch
        // alone, past the end of the first, so it would be claimed if an overlapping stretch were
        // dropped.
        const QList<Occurrence> reserved{{0, 5, 0}, {3, 5, 0}, {12, 2, 0}};
        QCOMPARE(
            literals::claim(QStringLiteral("ab ab ab ab ab"), {QStringLiteral("ab")}, {false, reserved, false, false}),
            (QList<Occurrence>{{9, 2, 0}}));
    }

    void aNeedleOccursWhereItsOwnClaimWouldFindIt() {
        // Repeats, a needle reading as another in any case, one only inside a word, one only in the reserved
        // stretch, an empty one and one absent.
        const QString text = QStringLiteral("Ann met ANN Lee at Annexin Road; Bo waved");
        const QStringList needles{"Ann", "ann", "Ann", "nex", "Bo", "", "Zed", "Lee"};
        literals::ClaimOptions options;
        options.wholeWords = true;
        options.anyCase = true;
        // Bo starts at 33, so this covers just its second letter and the space after it, which is
        // enough to rule it out.
        options.reserved = {{34, 2, 0}};
        QList<bool> alone;
        for (const QString& needle : needles)
            alone.append(!literals::claim(text, {needle}, options).isEmpty());
        QCOMPARE(literals::occurring(text, needles, options), alone);
        // The written-out answers keep the comparison above from passing when both functions are
        // wrong in the same way.
        QCOMPARE(alone, (QList<bool>{true, true, true, false, false, false, false, true}));
    }

    void aNeedleReadingAsAnEarlierOneClaimsNothing() {
        const QString text = QStringLiteral("Ann and ann");
        literals::ClaimOptions options;
        options.anyCase = true;
        QCOMPARE(literals::claim(text, {"ANN", "Ann", "ann"}, options), (QList<Occurrence>{{0, 3, 0}, {8, 3, 0}}));
    }

    void spliceReplacesEachOccurrenceByItsNeedle() {
        const QString text = QStringLiteral("Mary Jones saw Jones");
        const QStringList needles{QStringLiteral("Mary Jones"), QStringLiteral("Jones")};
        // The replacements are picked by needle index, so their order has to follow that of the
        // needles.
        QCOMPARE(literals::splice(text, literals::claim(text, needles), {QStringLiteral("[A]"), QStringLiteral("[B]")}),
                 QStringLiteral("[A] saw [B]"));
        QCOMPARE(literals::splice(text, {}, {}), text);
    }

    void longestFirstKeepsTiesInOrder() {
        // The lengths are 2, 4, 2, 0 and 4. The result holds indices: 1 before 4, 0 before 2, and
        // the empty string last.
        QCOMPARE(literals::longestFirst({"ab", "abcd", "cd", "", "wxyz"}), (QList<qsizetype>{1, 4, 0, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestLiteralOccurrences)
#include "TestLiteralOccurrences.moc"
