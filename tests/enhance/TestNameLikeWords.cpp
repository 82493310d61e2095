// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameLikeWords.h"

#include <QTest>

using namespace vantrel;

// Checks two functions over short clinical sentences: holdsNameLikeWords, which answers whether a
// text holds words that look like a person's name, and nameLikeWords, which lists them. Qt Test
// runs each _data slot to fill a table, then calls the slot of the same name without the suffix
// once per row, where QFETCH reads the columns by name. One table carries its expected bool, two
// hold rows that share a single answer, and one compares whole lists. No state passes between
// rows, so a row can be added or moved alone.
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
        // The letters inside the brackets are capitals too, yet a text whose names are already
        // replaced must count as clear of names.
        QTest::newRow("placeholders") << "[PERSON_1] attended with [PERSON_2]." << false;
        QTest::newRow("a sentence start") << "Chest pain. No fever today." << false;
        QTest::newRow("abbreviations") << "COPD, ECG and CT normal." << false;
        QTest::newRow("a title before a placeholder") << "Ms [PERSON_1] agreed." << false;
        QTest::newRow("a relative's given name") << "His wife Maria rang." << true;
        QTest::newRow("after a comma") << "Her son, Tom, drove." << true;
        QTest::newRow("a carer in capitals") << "seen with CARER Anne" << true;
        QTest::newRow("a relation before a word") << "His wife rang; her daughter drove." << false;
        // "reason" ends in the letters "son" and stands right before a capital, so a relation has
        // to match as a whole word.
        QTest::newRow("a relation's letters inside a word") << "for that reason Plan" << false;
        QTest::newRow("a relation before a placeholder") << "His wife [PERSON_2] rang." << false;
    }
    /// Names the on-device check may miss, in the shapes dictation and typing give them.
    void findsNamesWithoutAPhrase_data() {
        // There is no column for the answer: findsNamesWithoutAPhrase expects true for every row,
        // so a sentence without a name belongs in another table.
        QTest::addColumn<QString>("text");
        QTest::newRow("one given name, no relation") << QStringLiteral("Discussed with Maria today.");
        QTest::newRow("one unknown surname") << QStringLiteral("Discussed with Quellan today.");
        QTest::newRow("a name that opens the sentence") << QStringLiteral("Anna attended alone.");
        QTest::newRow("surname in capitals") << QStringLiteral("RE: QUELLAN, Anna.");
        // Capitals throughout do not excuse a word: this must be found, while "COPD, ECG and CT"
        // in the table above must not.
        QTest::newRow("capitals alone") << QStringLiteral("RE: QUELLAN");
        QTest::newRow("surname first") << QStringLiteral("Quellan, Anna attended.");
        QTest::newRow("surname first, common words") << QStringLiteral("Smith, John attended.");
        QTest::newRow("initial with a full stop") << QStringLiteral("A. Quellan attended.");
        QTest::newRow("initials before a common surname") << QStringLiteral("A.B. Smith attended.");
        QTest::newRow("initial without a full stop") << QStringLiteral("Seen with J Smith.");
        QTest::newRow("a name broken by a line feed") << QStringLiteral("Seen with Saul\nMarlow today.");
        // The name is spelt with a plain e followed by the combining mark U+0308, which is a
        // separate QChar and not a letter.
        QTest::newRow("decomposed letters") << QStringLiteral("Discussed with Zoe\u0308 today.");
        QTest::newRow("a possessive") << QStringLiteral("Reviewed Quellan's results.");
        QTest::newRow("a name over two lines, each opening one") << QStringLiteral("Patient: Aroha\nKowalczyk\nSeen.");
        QTest::newRow("an unknown name opening a sentence") << QStringLiteral("Aroha attended alone.");
        QTest::newRow("a name after a sentence-initial word") << QStringLiteral("Continue Quellan's dressing.");
        // The counterpart is "Barrett's oesophagus" in leavesNoteWords_data: the surname passes
        // beside its clinical word and is found without it.
        QTest::newRow("an eponym's surname said alone") << QStringLiteral("Discussed with Barrett today.");
        QTest::newRow("a place's name as a person") << QStringLiteral("His wife Sydney rang.");
    }
    void findsNamesWithoutAPhrase() {
        QFETCH(QString, text);
        QVERIFY(holdsNameLikeWords(text));
    }

    /// Capitalised words of a note that are words, abbreviations, drugs, eponyms or dates.
    void leavesNoteWords_data() {
        // The mirror of the table above: every row must come back false, since a hit on ordinary
        // note words would be a false alarm.
        QTest::addColumn<QString>("text");
        QTest::newRow("a month") << QStringLiteral("Review in May.");
        QTest::newRow("headings and a day") << QStringLiteral("Plan: Review on Monday with GP.");
        QTest::newRow("headings in capitals") << QStringLiteral("HISTORY: COPD, TIA. PLAN: REVIEW IN MAY.");
        QTest::newRow("a drug") << QStringLiteral("She takes Metformin 500 mg.");
        QTest::newRow("eponyms") << QStringLiteral("Known to have Parkinson's disease; non-Hodgkin lymphoma.");
        QTest::newRow("clinical words opening sentences")
            << QStringLiteral("Troponin negative. Echocardiogram normal.");
        QTest::newRow("peoples and languages") << QStringLiteral("Australian, speaks English and Mandarin.");
        QTest::newRow("a list after commas") << QStringLiteral("Nausea, Vomiting, Fever.");
        QTest::newRow("a hyphen joining words") << QStringLiteral("Post-op review.");
        // "A" before a capitalised word has the same shape as the initial in "J Smith", which must
        // be found, so the article needs telling apart.
        QTest::newRow("the article before a word") << QStringLiteral("A Review was booked.");
        QTest::newRow("hospitals") << QStringLiteral("Discharged from the Royal Melbourne Hospital; seen at the "
                                                     "Austin. Follow up at Box Hill Hospital.");
        QTest::newRow("places") << QStringLiteral("Moved from New Zealand to Geelong. Travelling to Fiji.");
        QTest::newRow("services") << QStringLiteral("Linked with My Aged Care, Lifeline and Meals on Wheels.");
        QTest::newRow("abbreviations and scores")
            << QStringLiteral("CT KUB, ADLs, PHQ-9, MCS, DRE, TTE, DEXA, DOAC, MMSE, CHA2DS2-VASc, urine ACR, EPDS.");
        QTest::newRow("eponyms before their words")
            << QStringLiteral("Hashimoto's thyroiditis; a Holter monitor; the Glasgow Coma Scale; Lewy body "
                              "dementia; Barrett's oesophagus.");
        // Same opening as "Continue Quellan's dressing." but the opposite answer: what decides is
        // the second word, not its place after "Continue".
        QTest::newRow("a brand after a sentence-initial word") << QStringLiteral("Continue Eliquis 5 mg bd.");
        // Two capitalised words side by side are not enough for a name, or this would be taken
        // like "Saul Marlow".
        QTest::newRow("two common words capitalised") << QStringLiteral("Attends the Mental Health clinic.");
        // Names written in lower case are beyond a word list (the README says so).
        QTest::newRow("a name in lower case") << QStringLiteral("discussed with quellan today.");
    }
    void leavesNoteWords() {
        QFETCH(QString, text);
        QVERIFY(!holdsNameLikeWords(text));
    }

    /// The question names what tripped it: each name once, a name of several words whole, titles left out.
    void namesTheWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // "Anna Quellan" stands in the text twice and is listed once, "Lee" comes without "Dr",
        // and "Austin" is not listed. The order is that of first appearance.
        QTest::newRow("a name, a relative and a doctor, beside a hospital")
            << QStringLiteral("Seen with Anna Quellan at the Austin; her son, Tom, drove. Dr Lee agreed. Anna "
                              "Quellan to return.")
            << QStringList{QStringLiteral("Anna Quellan"), QStringLiteral("Tom"), QStringLiteral("Lee")};
        // The line feed inside the name comes back as a single space.
        QTest::newRow("a name over two lines")
            << QStringLiteral("Patient: Aroha\nKowalczyk") << QStringList{QStringLiteral("Aroha Kowalczyk")};
        QTest::newRow("none") << QStringLiteral("Continue Eliquis. Referred to Westmead Hospital.") << QStringList{};
    }
    void namesTheWords() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // Lists are compared element by element, so a wrong order or a repeated name fails as
        // surely as a missing one.
        QCOMPARE(nameLikeWords(text), words);
    }

    // Takes its rows from findsNameShapes_data at the top of the class. Comparing with the
    // expected bool catches both a missed name and a false alarm.
    void findsNameShapes() {
        QFETCH(QString, text);
        QFETCH(bool, nameLike);
        QCOMPARE(holdsNameLikeWords(text), nameLike);
    }
};

// Builds a main() around QCoreApplication, so the test needs no display. The moc output is
// included after the class because it needs the full definition.
QTEST_GUILESS_MAIN(TestNameLikeWords)
#include "TestNameLikeWords.moc"
