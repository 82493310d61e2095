// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/WordCountedText.h"

#include <QTest>

using namespace vantrel;

namespace {

/// The words of `text` counted from nothing: the runs left between white space.
int wordsCountedAnew(const QString& text) { return int(text.simplified().split(u' ', Qt::SkipEmptyParts).size()); }

} // namespace

// Checks that a text which keeps its word count up to date agrees with a count made from the whole
// text. Each row describes one edit, which is applied in two ways: as a complete new text through
// `assign`, and as a position, length and insertion through `replace`. Both must give the same
// text and the same count, and both report whether the text really changed.
class TestWordCountedText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The short rows put the edit where a word begins, ends, splits or joins, since there the
    // count depends on the characters next to the edit and not only on the inserted text.
    void countFollowsEveryKindOfChange_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        // Long enough that the unchanged ends span several compared blocks.
        const QString longNote = QStringLiteral("chest pain since Tuesday\n").repeated(2000);
        QTest::newRow("letter inside a word") << QStringLiteral("chest pain") << 3 << 0 << QStringLiteral("s");
        QTest::newRow("space splits a word") << QStringLiteral("chestpain") << 5 << 0 << QStringLiteral(" ");
        QTest::newRow("deleted space joins two words") << QStringLiteral("chest pain") << 5 << 1 << QString();
        QTest::newRow("letter before the first word") << QStringLiteral("pain") << 0 << 0 << QStringLiteral("x");
        QTest::newRow("space before the first word") << QStringLiteral("pain") << 0 << 0 << QStringLiteral(" ");
        QTest::newRow("word at the end") << QStringLiteral("pain") << 4 << 0 << QStringLiteral(" again");
        QTest::newRow("space after the last word") << QStringLiteral("chest pain") << 10 << 0 << QStringLiteral(" ");
        // `assign` sees only the two texts, and with equal letters it cannot tell where the new
        // one went. Matching from the front and from the back must not count the same letters
        // twice.
        QTest::newRow("repeated letters") << QStringLiteral("aaaa") << 2 << 0 << QStringLiteral("a");
        // The same ambiguity with white space: a second space beside the first leaves the count at
        // three.
        QTest::newRow("repeated spaces") << QStringLiteral("a a a") << 1 << 0 << QStringLiteral(" ");
        // Removes "st", the line break and "pa", which gives "chex yin since": three words as
        // before, though two of them are new.
        QTest::newRow("word replaced across a line break")
            << QStringLiteral("chest\npain since") << 3 << 5 << QStringLiteral("x y");
        QTest::newRow("everything deleted") << QStringLiteral("chest pain") << 0 << 10 << QString();
        QTest::newRow("everything replaced") << QStringLiteral("chest pain") << 0 << 10 << QStringLiteral("a b c");
        QTest::newRow("first words typed") << QString() << 0 << 0 << QStringLiteral("chest pain");
        // The note has 2000 lines of 25 characters, so the position is 25002, two letters into a
        // "chest". The space splits that word and adds one to the 8000.
        QTest::newRow("space in the middle of a long note")
            << longNote << int(longNote.size() / 2 + 2) << 0 << QStringLiteral(" ");
        QTest::newRow("line joined in a long note") << longNote << 4096 * 3 + 24 << 1 << QString();
        // Position 100 is the start of the fifth line, so no word is cut. The paste adds 500 times
        // three words, making 9500.
        QTest::newRow("paste into a long note")
            << longNote << 100 << 0 << QStringLiteral("and a cough\n").repeated(500);
    }
    void countFollowsEveryKindOfChange() {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QString after = before;
        after.replace(position, removed, inserted);

        // First way: the object gets only the finished text and has to find out for itself what
        // differs.
        WordCountedText assigned;
        assigned.assign(before);
        QCOMPARE(assigned.words(), wordsCountedAnew(before));
        QVERIFY(assigned.assign(after));
        QCOMPARE(assigned.words(), wordsCountedAnew(after));

        // Second way, on a new object: the edit is given directly, so the resulting text is
        // compared as well as the count.
        WordCountedText replaced;
        replaced.assign(before);
        QVERIFY(replaced.replace(position, removed, inserted));
        QCOMPARE(replaced.text(), after);
        QCOMPARE(replaced.words(), wordsCountedAnew(after));
    }

    void sameTextIsNoChange() {
        WordCountedText text;
        QVERIFY(text.assign(QStringLiteral("chest pain")));
        QVERIFY(!text.assign(QStringLiteral("chest pain")));
        // Puts "pain" in place of "pain": an edit by its arguments, but the text stays equal, so
        // it reports no change.
        QVERIFY(!text.replace(6, 4, u"pain"));
        QVERIFY(text.replace(6, 4, u"ache"));
        QCOMPARE(text.text(), QStringLiteral("chest ache"));
        QCOMPARE(text.words(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWordCountedText)
#include "TestWordCountedText.moc"
