// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameLikeWords.h"

#include <QTest>

using namespace vantrel;

class TestNameLikeWords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsNameShapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nameLike");
        QTest::newRow("title and name") << "seen by Dr Lee today" << true;
        QTest::newRow("title with a full stop") << "for Mrs. Ostrova." << true;
        QTest::newRow("given and family name") << "attended with Saul Marlow." << true;
        QTest::newRow("an apostrophe") << "attended with Saul O'Brien." << true;
        QTest::newRow("inner capital") << "with Anna McAdam" << true;
        QTest::newRow("double-barrelled") << "with Rosa Osei-Lindqvist" << true;
        QTest::newRow("placeholders") << "[PERSON_1] attended with [PERSON_2]." << false;
        QTest::newRow("a sentence start") << "Chest pain. No fever today." << false;
        QTest::newRow("abbreviations") << "COPD, ECG and CT normal." << false;
        QTest::newRow("a title before a placeholder") << "Ms [PERSON_1] agreed." << false;
        QTest::newRow("a relative's given name") << "His wife Maria rang." << true;
        QTest::newRow("after a comma") << "Her son, Tom, drove." << true;
        QTest::newRow("a carer in capitals") << "seen with CARER Anne" << true;
        QTest::newRow("a relation before a word") << "His wife rang; her daughter drove." << false;
        QTest::newRow("a relation's letters inside a word") << "for that reason Maria" << false;
        QTest::newRow("a relation before a placeholder") << "His wife [PERSON_2] rang." << false;
    }
    void findsNameShapes() {
        QFETCH(QString, text);
        QFETCH(bool, nameLike);
        QCOMPARE(holdsNameLikeWords(text), nameLike);
    }
};

QTEST_GUILESS_MAIN(TestNameLikeWords)
#include "TestNameLikeWords.moc"
