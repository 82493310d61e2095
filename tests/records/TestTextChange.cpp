// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/TextChange.h"

#include <QTest>

using namespace vantrel;

// Checks that TextChange::followedBy merges two successive edits into one range that leads to the
// same final text. The rows put the second edit after, before, inside, across and over the first.
// The test carries out both edits on real strings, then applies the merged change to the starting
// text and compares. A merged range wider than strictly needed passes too, as long as it gives the
// right result.
class TestTextChange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followedByIsBothChangesAtOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("firstAt");
        QTest::addColumn<int>("firstRemoved");
        QTest::addColumn<QString>("firstInserted");
        QTest::addColumn<int>("nextAt");
        QTest::addColumn<int>("nextRemoved");
        QTest::addColumn<QString>("nextInserted");
        const QString note = QStringLiteral("Chest pain.\nBP 120/80.\nPlan: ECG.");
        QTest::newRow("the next after the first") << note << 0 << 5 << "Back" << 14 << 0 << "s";
        QTest::newRow("the next before the first") << note << 12 << 2 << "Blood pressure" << 0 << 6 << "";
        QTest::newRow("the next inside what the first put in") << note << 6 << 4 << "aches and pains" << 10 << 4 << "";
        // The first edit gives "Chest ache.", and the next takes six characters from it, "he" up
        // to and including "BP". One change at 6 that removes 8 and adds 3 ("acx") covers both: 33
        // - 8 + 3 = 28 characters.
        QTest::newRow("the next across the first's end") << note << 6 << 4 << "ache" << 8 << 6 << "x";
        QTest::newRow("the next over all the first put in") << note << 6 << 4 << "ache" << 3 << 10 << "y";
        QTest::newRow("a line added, then the first line dropped")
            << note << int(note.size()) << 0 << "\nNext." << 0 << 12 << "";
        QTest::newRow("everything replaced twice") << note << 0 << int(note.size()) << "a" << 0 << 1 << "bc";
    }
    void followedByIsBothChangesAtOnce() {
        QFETCH(QString, text);
        QFETCH(int, firstAt);
        QFETCH(int, firstRemoved);
        QFETCH(QString, firstInserted);
        QFETCH(int, nextAt);
        QFETCH(int, nextRemoved);
        QFETCH(QString, nextInserted);
        // replace() edits in place, so it gets a copy. The next change's position counts in this
        // intermediate text, not in the original.
        const QString between = QString(text).replace(firstAt, firstRemoved, firstInserted);
        const QString after = QString(between).replace(nextAt, nextRemoved, nextInserted);

        const TextChange first{firstAt, firstRemoved, int(firstInserted.size())};
        const TextChange both = first.followedBy({nextAt, nextRemoved, int(nextInserted.size())});
        QVERIFY(both.position >= 0 && both.position + both.removed <= text.size());
        QCOMPARE(text.size() - both.removed + both.added, after.size());
        // Text before the change is the same at the start and at the end, so one position serves
        // both strings.
        QCOMPARE(QString(text).replace(both.position, both.removed, after.mid(both.position, both.added)), after);
    }
};

QTEST_GUILESS_MAIN(TestTextChange)
#include "TestTextChange.moc"
