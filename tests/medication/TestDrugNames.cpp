// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexicon.h"
#include "medication/DrugNames.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <vector>

using namespace vantrel;

namespace {

/// The phonetic key's rules read plainly: each replacement over the whole text, one after the other.
QString plainPhoneticKey(const QString& normalForm) {
    // The order of the steps below matters: letter pairs are read before single letters, and
    // vowels go last, after runs have collapsed.
    QString key = normalForm;
    // Spaces go first, so letters that a space held apart can still form a pair: "c k" becomes
    // "ck" and then "k".
    key.remove(QLatin1Char(' '));
    key.replace(QLatin1String("ph"), QLatin1String("f"));
    key.replace(QLatin1String("gh"), QLatin1String("g"));
    key.replace(QLatin1String("ck"), QLatin1String("k"));
    // Soft c must be settled before the loop below turns the remaining c into k and y into i. In
    // "cycl" the first c stands before y and becomes s, while the second stands before l and later
    // becomes k.
    key.replace(QRegularExpression(QStringLiteral("c(?=[eiy])")), QStringLiteral("s"));
    for (const auto& [from, to] : {std::pair{"c", "k"}, {"z", "s"}, {"x", "ks"}, {"q", "k"}, {"w", "v"}, {"y", "i"}})
        key.replace(QLatin1String(from), QLatin1String(to));
    // Runs collapse after the replacements, so letters that only became equal through them merge
    // too: "sz" turns into "ss" and then "s".
    key.replace(QRegularExpression(QStringLiteral("([a-z0-9])\\1+")), QStringLiteral("\\1"));
    // An empty key must leave here, since front() needs at least one character.
    if (key.size() < 2)
        return key;
    // The first letter stays even when it is a vowel. Letters that meet once a vowel is gone are
    // not merged again, so "sis" gives "ss".
    return key.front() + key.mid(1).remove(QRegularExpression(QStringLiteral("[aeiou]")));
}

/// The edit distance of the textbook table, cell by cell.
int plainDistance(const QString& a, const QString& b) {
    // One row for each prefix of a and one column for each prefix of b, with an extra one for the
    // empty prefix; this also keeps the table valid when a text is empty.
    std::vector<std::vector<int>> table(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1));
    // Turning the first i letters of a into nothing takes i deletions.
    for (qsizetype i = 0; i <= a.size(); ++i)
        table[size_t(i)][0] = int(i);
    // Building the first j letters of b from nothing takes j insertions.
    for (qsizetype j = 0; j <= b.size(); ++j)
        table[0][size_t(j)] = int(j);
    // Each cell needs the one above, the one to its left and the one diagonally before it, so rows
    // are filled top down and cells left to right.
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            table[size_t(i)][size_t(j)] =
                std::min({table[size_t(i) - 1][size_t(j)] + 1, table[size_t(i)][size_t(j) - 1] + 1,
                          table[size_t(i) - 1][size_t(j) - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    // The last cell compares the two whole texts.
    return table[size_t(a.size())][size_t(b.size())];
}

/// Random texts over a few letters (so that they share many), of 0 to `longest` letters.
QStringList randomTexts(int count, int longest, std::u16string_view letters = u"acegh ikopqsuwxyz1") {
    // The fixed seed makes every call with the same arguments return the same texts, so a failing
    // text turns up again on the next run.
    QRandomGenerator random(11);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        // The upper bound of bounded() is exclusive, hence the + 1. A drawn length of 0 yields an
        // empty text, so empty input is among the possible cases.
        for (int length = random.bounded(longest + 1); length > 0; --length)
            text.append(QChar(letters[random.bounded(int(letters.size()))]));
        texts.append(text);
    }
    return texts;
}

} // namespace

// Checks DrugNames in two ways: tables of chosen texts with their expected results, and thousands
// of random texts compared with the slow, plain functions above. The random comparisons reach
// combinations that nobody would list by hand; the tables pin the meaning of the rules themselves.
class TestDrugNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slot of the same name without "_data" once for each row added here.
    void normalFormKeepsOnlyAsciiLettersAndDigits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        // The hyphen and the slash each become a space, but no space is put between digits and
        // letters, so "125mg" stays one word.
        QTest::newRow("separators collapse, ends trimmed")
            << QStringLiteral("  Co-Amoxiclav 500/125mg ") << QStringLiteral("co amoxiclav 500 125mg");
        QTest::newRow("punctuation only") << QStringLiteral(" -/.,; ") << QString();
        QTest::newRow("accented letters separate") << QStringLiteral("Ad\u00e9nosine") << QStringLiteral("ad nosine");
        QTest::newRow("full lower-casing of capitals")
            << QStringLiteral("METFORMIN\tXR") << QStringLiteral("metformin xr");
        // Lower-casing U+0130 gives i followed by a combining dot. The dot is not ASCII, so it
        // acts as a separator and splits the word.
        QTest::newRow("a dotted capital I lowers to i and its dot")
            << QStringLiteral("\u0130BUPROFEN") << QStringLiteral("i buprofen");
        // U+212A is outside ASCII until it is lowered to a plain k, so lower-casing has to come
        // before the filter; the other way round the letter would be lost.
        QTest::newRow("the Kelvin sign lowers to k") << QStringLiteral("\u212AETAMINE") << QStringLiteral("ketamine");
    }
    void normalFormKeepsOnlyAsciiLettersAndDigits() {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QCOMPARE(DrugNames::normalize(text), normal);
    }

    void normalFormOfPlainTextAgreesWithItsRulesReadPlainly() {
        // Capitals, digits, and separators of every kind, in runs and at the ends.
        const QStringList texts = randomTexts(20000, 16, u"aZm09 -\t\r\n.,/()'Kx");
        for (const QString& text : texts) {
            // Lower-casing comes first, then every run of other characters becomes one space,
            // which trimmed() takes off at the ends.
            const QString plain =
                text.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral(" ")).trimmed();
            QCOMPARE(DrugNames::normalize(text), plain);
        }
    }

    void phoneticKeysFollowSound_data() {
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("key");
        QTest::newRow("metformin") << QStringLiteral("metformin") << QStringLiteral("mtfrmn");
        // Gives the same key as "metformin", so a name that was split in two still meets its
        // entry.
        QTest::newRow("spaces removed") << QStringLiteral("met formin") << QStringLiteral("mtfrmn");
        // The q becomes k, giving "kuetiapine"; dropping the vowels after the first letter leaves
        // "ktpn".
        QTest::newRow("q becomes k") << QStringLiteral("quetiapine") << QStringLiteral("ktpn");
        // The c before i becomes s and the x becomes ks, giving "amoksisillin". Only the double l
        // collapses, as an i still stands between the two s, so both survive in "amkssln".
        QTest::newRow("x becomes ks before runs collapse")
            << QStringLiteral("amoxicillin") << QStringLiteral("amkssln");
        // The y becomes i and is then dropped as a vowel, which is why no trace of it is left in
        // the key.
        QTest::newRow("ph, soft c") << QStringLiteral("phenoxymethylpenicillin") << QStringLiteral("fnksmthlpnsln");
        QTest::newRow("run of one letter") << QStringLiteral("ee") << QStringLiteral("e");
        QTest::newRow("single letter") << QStringLiteral("a") << QStringLiteral("a");
        QTest::newRow("empty") << QString() << QString();
    }
    void phoneticKeysFollowSound() {
        QFETCH(QString, normal);
        QFETCH(QString, key);
        QCOMPARE(DrugNames::phoneticKey(normal), key);
    }

    void similarityIsOneMinusRelativeDistance_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("similarity");
        // Two empty texts count as equal; dividing the distance by the longer length would be 0 by
        // 0 here.
        QTest::newRow("both empty") << QString() << QString() << 1.0;
        QTest::newRow("one empty") << QStringLiteral("abc") << QString() << 0.0;
        // The distance is divided by the length of the longer text: one changed letter out of
        // nine.
        QTest::newRow("one substitution in nine")
            << QStringLiteral("metformin") << QStringLiteral("metforman") << 1.0 - 1.0 / 9.0;
        // Counted in UTF-16 units the two spellings would differ, as one has four units and the
        // other five.
        QTest::newRow("canonically equivalent spellings are equal")
            << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << 1.0;
        // Both texts have four characters and the last one differs, so the result is 1 - 1/4.
        // Counting the mark separately would give 1 - 1/5.
        QTest::newRow("a combining mark is part of its character")
            << QStringLiteral("cafe\u0301") << QStringLiteral("cafe") << 0.75;
        // The sequence takes eight UTF-16 units but adds a single character to "a", so one of two
        // characters differs.
        QTest::newRow("an emoji sequence joined by ZWJ is one character")
            << QStringLiteral("a\U0001F468\u200D\U0001F469\u200D\U0001F467") << QStringLiteral("a") << 0.5;
        QTest::newRow("CR LF is one character") << QStringLiteral("ab\r\n") << QStringLiteral("ab") << 2.0 / 3.0;
    }
    void similarityIsOneMinusRelativeDistance() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, similarity);
        QCOMPARE(DrugNames::nameSimilarity(a, b), similarity);
        // Swapping the texts must not change the result.
        QCOMPARE(DrugNames::nameSimilarity(b, a), similarity);
    }

    void phoneticKeyAgreesWithItsRulesReadPlainly() {
        // Random texts mix the letters that the rules act on; the lexicon's names add real
        // spellings, normalised first because the key is built from the normal form.
        QStringList texts = randomTexts(20000, 12);
        for (const QString& name : DrugLexicon::allNames())
            texts.append(DrugNames::normalize(name));
        for (const QString& text : std::as_const(texts))
            QCOMPARE(DrugNames::phoneticKey(text), plainPhoneticKey(text));
    }

    void distanceAgreesWithTheTextbookTable() {
        // Up to 80 letters: past 64 the shorter text no longer fits one machine word.
        const QStringList texts = randomTexts(600, 80);
        // Takes the texts two by two, so 600 texts make 300 pairs.
        for (qsizetype i = 0; i + 1 < texts.size(); i += 2) {
            const int plain = plainDistance(texts[i], texts[i + 1]);
            QCOMPARE(DrugNames::levenshteinDistance(texts[i], texts[i + 1]), plain);
            // Both orders are tried, as the shorter text may come first or second.
            QCOMPARE(DrugNames::levenshteinDistance(texts[i + 1], texts[i]), plain);
            QCOMPARE(DrugNames::levenshteinDistance(texts[i], texts[i]), 0);
        }
    }

    void boundedDistanceAgreesWithinItsLimit_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // The distance is 3 (k to s, e to i, g added), so limits 0 to 2 must be exceeded and
        // limits 3 to 5 must return 3.
        QTest::newRow("kitten") << QStringLiteral("kitten") << QStringLiteral("sitting");
        // Also 3 apart: two spaces removed and one a changed to o.
        QTest::newRow("garbled drug") << QStringLiteral("meta pro lol") << QStringLiteral("metoprolol");
        QTest::newRow("unrelated") << QStringLiteral("warfarin") << QStringLiteral("ondansetron");
    }
    void boundedDistanceAgreesWithinItsLimit() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // The unbounded distance serves as the reference here; distanceAgreesWithTheTextbookTable
        // checks it on its own.
        const int exact = DrugNames::levenshteinDistance(a, b);
        for (int limit = 0; limit <= exact + 2; ++limit) {
            const int bounded = DrugNames::boundedDistance(a, b, limit);
            // At or above the true distance the answer must be exact. Below it, any value over the
            // limit will do, so callers may rely on "more than the limit" but not on the number.
            if (limit >= exact)
                QCOMPARE(bounded, exact);
            else
                QVERIFY2(bounded > limit, qPrintable(QString::number(limit)));
        }
    }

    void strengthMustOpenTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("strength"); // empty: none
        // Punctuation and spaces before the number are skipped, and the result has one space
        // before the unit even where the text has none.
        QTest::newRow("after punctuation, unit joined")
            << QStringLiteral(": 500mg twice daily") << QStringLiteral("500 mg");
        QTest::newRow("micrograms, decimals") << QStringLiteral("2.5 Micrograms") << QStringLiteral("2.5 mcg");
        QTest::newRow("international units") << QStringLiteral("10 IU") << QStringLiteral("10 units");
        QTest::newRow("grams in brackets") << QStringLiteral(" (1 gram) bd") << QStringLiteral("1 g");
        QTest::newRow("ug") << QStringLiteral("-50ug") << QStringLiteral("50 mcg");
        QTest::newRow("a word before the number") << QStringLiteral("taken 10 mg") << QString();
        // The unit has to end where the word ends; "mg" followed by another letter is not read as
        // a strength.
        QTest::newRow("unit runs into a word") << QStringLiteral("10 mgs") << QString();
        QTest::newRow("blank") << QStringLiteral(" \n ") << QString();
    }
    void strengthMustOpenTheText() {
        QFETCH(QString, text);
        QFETCH(QString, strength);
        // A missing strength is compared as an empty text, which is how the rows write "none".
        QCOMPARE(DrugNames::leadingStrength(text).value_or(QString()), strength);
    }

    void noTextHasNoStrength() { QCOMPARE(DrugNames::leadingStrength(std::nullopt), std::nullopt); }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDrugNames)
#include "TestDrugNames.moc"
