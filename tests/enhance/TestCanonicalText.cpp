// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CanonicalText.h"

#include <QTest>

using namespace vantrel;

// Checks that text can be searched in one canonical spelling while each hit still points at the
// characters as written. A CanonicalText is built from the written text and its canonical form is
// compared. The needle is then claimed in it, and the occurrence is mapped back and cut out of the
// original.
class TestCanonicalText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    /// Each row: a written text, its canonical spelling, a needle, and the written stretch the needle finds.
    void findsEverySpellingAsWritten_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("found");
        QTest::newRow("curly apostrophe") << QStringLiteral("Seen O\u2019Brien.") << QStringLiteral("Seen O'Brien.")
                                          << QStringLiteral("O'Brien") << QStringLiteral("O\u2019Brien");
        QTest::newRow("decomposed letters")
            << QStringLiteral("with Zoe\u0308 Ma\u0301rquez") << QStringLiteral("with Zo\u00EB M\u00E1rquez")
            << QStringLiteral("Zo\u00EB M\u00E1rquez") << QStringLiteral("Zoe\u0308 Ma\u0301rquez");
        // Zoë takes four UTF-16 units as written but three in canonical form, so the mapped length
        // must be 4 to take in the closing mark. The needle is decomposed too and still has to
        // match the composed letter.
        QTest::newRow("composed needle, decomposed text ending the match")
            << QStringLiteral("Zoe\u0308, seen") << QStringLiteral("Zo\u00EB, seen") << QStringLiteral("Zoe\u0308")
            << QStringLiteral("Zoe\u0308");
        QTest::newRow("dashes") << QStringLiteral("Osei\u2013Lindqvist \u2014 seen")
                                << QStringLiteral("Osei-Lindqvist - seen") << QStringLiteral("Osei-Lindqvist")
                                << QStringLiteral("Osei\u2013Lindqvist");
        // Four whitespace characters after the comma become one space, so a canonical match of 19
        // characters maps back to 22 written ones.
        QTest::newRow("spaces folded") << QStringLiteral("12 Wattle\u00A0St,\n\n  Emberley")
                                       << QStringLiteral("12 Wattle St, Emberley")
                                       << QStringLiteral("Wattle St, Emberley")
                                       << QStringLiteral("Wattle\u00A0St,\n\n  Emberley");
        QTest::newRow("invisible characters") << QStringLiteral("Qu\u00ADel\u200Blan") << QStringLiteral("Quellan")
                                              << QStringLiteral("Quellan") << QStringLiteral("Qu\u00ADel\u200Blan");
        // The soft hyphen must go before letters are composed, because it would keep the mark from
        // joining the e.
        QTest::newRow("invisible characters between a letter and its mark")
            << QStringLiteral("with Zoe\u00AD\u0308 Quellan") << QStringLiteral("with Zo\u00EB Quellan")
            << QStringLiteral("Zo\u00EB Quellan") << QStringLiteral("Zoe\u00AD\u0308 Quellan");
        // The first character takes two UTF-16 units, so the match starts at 3; counting code
        // points would give 2 and shift the cut.
        QTest::newRow("a character outside the basic plane")
            << QStringLiteral("\U0001F600 O\u2019Brien") << QStringLiteral("\U0001F600 O'Brien")
            << QStringLiteral("O'Brien") << QStringLiteral("O\u2019Brien");
    }
    void findsEverySpellingAsWritten() {
        QFETCH(QString, written);
        QFETCH(QString, canonical);
        QFETCH(QString, needle);
        QFETCH(QString, found);
        const CanonicalText text(written);
        QCOMPARE(text.text(), canonical);
        const QList<literals::Occurrence> occurrences = text.toWritten(text.claim({needle}));
        // Checked before first(), which needs a non-empty list.
        QCOMPARE(occurrences.size(), 1);
        QCOMPARE(written.mid(occurrences.first().start, occurrences.first().length), found);
    }
};

QTEST_GUILESS_MAIN(TestCanonicalText)
#include "TestCanonicalText.moc"
