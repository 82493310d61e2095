// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PhraseMatches.h"

#include <QTest>

using namespace vantrel;

// Checks findPhraseMatches against a table of texts, phrase lists and expected matches. find_data
// fills the rows, and Qt Test runs find once for each of them. An expected match is a range, start
// then length, followed by the index of the phrase in the list.
Q_DECLARE_METATYPE(QList<vantrel::PhraseMatch>)

class TestPhraseMatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QList<PhraseMatch>>("matches");
        QTest::newRow("every occurrence, ignoring case")
            << QStringLiteral("Metoprolol 50 mg; METOPROLOL stopped") << QStringList{QStringLiteral("metoprolol")}
            << QList<PhraseMatch>{{{0, 10}, 0}, {{18, 10}, 0}};
        // "meto" also occurs at 0, but phrase 0 already covers 0 to 9, which leaves phrase 1 only
        // the occurrence at 15.
        QTest::newRow("an earlier phrase wins over a later overlapping one")
            << QStringLiteral("metoprolol and meto")
            << QStringList{QStringLiteral("metoprolol"), QStringLiteral("meto")}
            << QList<PhraseMatch>{{{0, 10}, 0}, {{15, 4}, 1}};
        // The empty phrase still holds index 0, so "b" is reported with index 1.
        QTest::newRow("empty phrases match nothing")
            << QStringLiteral("abc") << QStringList{QString(), QStringLiteral("b")} << QList<PhraseMatch>{{{1, 1}, 1}};
        // The first character takes two units and the space one, so the word starts at 3.
        QTest::newRow("offsets in UTF-16 units after a surrogate pair")
            << QStringLiteral("\U0001F48A warfarin") << QStringList{QStringLiteral("warfarin")}
            << QList<PhraseMatch>{{{3, 8}, 0}};
        QTest::newRow("overlapping occurrences of one phrase: the first wins")
            << QStringLiteral("aaa") << QStringList{QStringLiteral("aa")} << QList<PhraseMatch>{{{0, 2}, 0}};
        QTest::newRow("no occurrence") << QStringLiteral("abc") << QStringList{QStringLiteral("x")}
                                       << QList<PhraseMatch>{};
    }
    void find() {
        QFETCH(QString, text);
        QFETCH(QStringList, phrases);
        QFETCH(QList<PhraseMatch>, matches);
        QCOMPARE(findPhraseMatches(text, phrases), matches);
    }
};

QTEST_GUILESS_MAIN(TestPhraseMatches)
#include "TestPhraseMatches.moc"
