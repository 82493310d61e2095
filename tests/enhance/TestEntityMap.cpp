// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EntityMap.h"

#include <QSet>
#include <QTest>

using namespace vantrel;

namespace {

// Checks how EntityMap hides identifiers and brings them back: registerSpan issues a placeholder,
// redact puts placeholders into a text, and restore turns those in a reply into what was said. The
// map carries the state between these steps, since redact may issue further placeholders and
// restore depends on what the map has seen. Tables of rows pin which forms of a name are covered,
// which stay as ordinary words, and how a reply may write a placeholder. Expected numbers follow
// registration order, so the order of this list matters.
const QStringList elevenNames{
    QStringLiteral("Anna Quellan"), QStringLiteral("Brin Ostrova"), QStringLiteral("Cato Marsh"),
    QStringLiteral("Dora Pike"),    QStringLiteral("Eli Vance"),    QStringLiteral("Fay Lorne"),
    QStringLiteral("Gus Hartley"),  QStringLiteral("Hana Twill"),   QStringLiteral("Ivo Brandt"),
    QStringLiteral("Jun Okafor"),   QStringLiteral("Kit Selwyn"),
};

// Names are numbered in list order, so {"Quellan", "Anna Quellan"} makes the first [PERSON_1] and
// the second [PERSON_2]. The placeholders registerSpan returns are dropped here; entries() still
// holds them.
EntityMap mapOfNames(const QStringList& names, EntityMap::Style style = EntityMap::Style::bracketedToken) {
    EntityMap map(style);
    for (const QString& name : names)
        map.registerSpan(SpanCategory::personName, name);
    return map;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table whose rows the
// slot of the same name then runs through. Tests build their own maps, so numbering starts afresh
// for each row.
class TestEntityMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Spellings with the same key count as one identifier. One title comes off the front, letters
    // go to lower case, and a run of white space becomes a single space.
    void normalisesTitlesCaseAndSpaces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("titled") << "Dr. Quellan"
                                << "quellan";
        QTest::newRow("lower case") << "dr quellan"
                                    << "quellan";
        QTest::newRow("two spaces after the title") << "DR  QUELLAN"
                                                    << "quellan";
        // "Drew" begins with the letters of "Dr", so the title has to end there as a word, or the
        // key would be "ew quellan".
        QTest::newRow("a given name is not a title") << "Drew Quellan"
                                                     << "drew quellan";
        QTest::newRow("only the listed titles") << "Professor Quellan"
                                                << "professor quellan";
        QTest::newRow("one title at most") << "Mrs. Dr Ostrova"
                                           << "dr ostrova";
        // The key has lost the leading space but kept the title, so a title counts only if the
        // untrimmed text begins with it.
        QTest::newRow("only at the very start") << " Dr Quellan"
                                                << "dr quellan";
        QTest::newRow("inner newline") << "Anna\nQuellan"
                                       << "anna quellan";
    }

    void normalisesTitlesCaseAndSpaces() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(EntityMap::normalizeEntityText(text), key);
    }

    // The four spellings all reduce to the key "quellan" and so share one entry, although redact
    // later gives each way of writing its own placeholder.
    void everySpellingOfOneIdentifierIsRedacted() {
        EntityMap map;
        for (const char* spelling : {"Dr. Quellan", "dr quellan", "DR  QUELLAN", "dr quellan"})
            QCOMPARE(map.registerSpan(SpanCategory::personName, QString::fromLatin1(spelling)),
                     QStringLiteral("[PERSON_1]"));
        // The entry keeps the first spelling as its original and counts all 4 registrations, while
        // its list of spellings drops the repeated "dr quellan" and holds 3.
        QCOMPARE(map.entries().size(), 1);
        const EntityMap::Entry& entry = map.entries().first();
        QCOMPARE(entry.original, QStringLiteral("Dr. Quellan"));
        QCOMPARE(entry.occurrences, 4);
        QCOMPARE(entry.spellings, (QStringList{"Dr. Quellan", "dr quellan", "DR  QUELLAN"}));

        const QString dictated = QStringLiteral("Dr. Quellan met dr quellan; DR  QUELLAN agreed.");
        const QString redacted = map.redact(dictated);
        // One placeholder per way it was said, so that each comes back as said wherever the reply puts it.
        QCOMPARE(redacted, QStringLiteral("[PERSON_1] met [PERSON_2]; [PERSON_3] agreed."));
        QCOMPARE(map.restore(redacted).text, dictated);
        QCOMPARE(map.restore(QStringLiteral("[PERSON_3] and [PERSON_1], [PERSON_3].")).text,
                 QStringLiteral("DR  QUELLAN and Dr. Quellan, DR  QUELLAN."));
        // A second pass must reuse the placeholders issued by the first, or one spelling would end
        // up with two.
        QCOMPARE(map.redact(dictated), redacted);
    }

    // The registered spelling need not occur in the text. The first form found then takes the
    // entry's own number and the next different form a new one: with "Ann Lee" registered, "ANN
    // LEE" becomes [PERSON_1], "ann lee" [PERSON_2], and a second "ANN LEE" is [PERSON_1] again.
    void aSpellingIsRedactedAsAWholeWordInAnyCaseAndSpacing_data() {
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("capitals") << "Ann Lee"
                                  << "ANN LEE and ann lee, ANN LEE"
                                  << "[PERSON_1] and [PERSON_2], [PERSON_1]";
        // Two spaces and a line break make two forms with a placeholder each, so the exact white
        // space is not lost.
        QTest::newRow("spacing and a line break") << "Ann Lee"
                                                  << "Ann  Lee, Ann\nLee"
                                                  << "[PERSON_1], [PERSON_2]";
        QTest::newRow("never inside a word") << "Ann"
                                             << "Annexin for Ann; LeAnn."
                                             << "Annexin for [PERSON_1]; LeAnn.";
        QTest::newRow("the name without its title") << "Dr. Quellan"
                                                    << "Dr. Quellan: QUELLAN agreed."
                                                    << "[PERSON_1]: [PERSON_2] agreed.";
        QTest::newRow("ending a sentence") << "Ann Lee"
                                           << "Seen: Ann Lee."
                                           << "Seen: [PERSON_1].";
    }

    void aSpellingIsRedactedAsAWholeWordInAnyCaseAndSpacing() {
        QFETCH(QString, registered);
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(mapOfNames({registered}).redact(text), redacted);
    }

    // One word of a longer name may also be a plain word, an eponym or a month. The rows set such
    // uses, which must stay readable, against those that must be hidden; capitals and neighbouring
    // words decide between them.
    void aNameSaidInPartIsCoveredWhereItStandsAsAName_data() {
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("given name alone") << "Tomas Tran"
                                          << "Tomas Tran came. Tomas is keen."
                                          << "[PERSON_1] came. [PERSON_2] is keen.";
        QTest::newRow("surname after a title") << "Dr Ingrid Halvorsen"
                                               << "Dr Halvorsen agreed."
                                               << "Dr [PERSON_1] agreed.";
        QTest::newRow("surname in capitals") << "Anya Okafor"
                                             << "OKAFOR consented."
                                             << "[PERSON_1] consented.";
        QTest::newRow("possessive") << "Tomas Tran"
                                    << "Tran's wife rang."
                                    << "[PERSON_1]'s wife rang.";
        // For one word on its own the capital decides, so "walker" stays, whereas the full name
        // below is covered in any case.
        QTest::newRow("surname in lower case is a word") << "Tomas Walker"
                                                         << "Mobilises with a walker."
                                                         << "Mobilises with a walker.";
        QTest::newRow("given name in lower case is a word") << "Hope Marlow"
                                                            << "There is hope."
                                                            << "There is hope.";
        QTest::newRow("full name in any case") << "Tomas Walker"
                                               << "tomas walker, TOMAS WALKER"
                                               << "[PERSON_1], [PERSON_2]";
        // The straight apostrophe and the typographic one (U+2019) must both be recognised, or one
        // of them would turn a diagnosis into a placeholder.
        QTest::newRow("eponym with an apostrophe") << "Anya Graves"
                                                   << "Graves' disease; Graves\u2019 disease."
                                                   << "Graves' disease; Graves\u2019 disease.";
        QTest::newRow("eponym with 's") << "Ann Parkinson"
                                        << "Known Parkinson's disease."
                                        << "Known Parkinson's disease.";
        QTest::newRow("eponym without a possessive") << "Ann Graves"
                                                     << "Graves disease, Graves syndrome."
                                                     << "Graves disease, Graves syndrome.";
        QTest::newRow("eponyms of palsy, test, reflex") << "Bell Hoffman"
                                                        << "Bell's palsy, Hoffman's sign, Hoffman reflex, Bell test."
                                                        << "Bell's palsy, Hoffman's sign, Hoffman reflex, Bell test.";
        // The choice is made at each place, not once per text: the first "Graves" is the person,
        // the second the disease.
        QTest::newRow("the name beside an eponym") << "Anya Graves"
                                                   << "Graves has Graves' disease."
                                                   << "[PERSON_1] has Graves' disease.";
        // A one-word name has no longer form to tell it from the plain word, so it needs the
        // capital as well.
        QTest::newRow("a one-word name follows the same rule") << "Walker"
                                                               << "Walker uses a walker."
                                                               << "[PERSON_1] uses a walker.";
        // Registered in lower case, the name offers no capital to go by, so both forms are taken.
        QTest::newRow("a name found in lower case is taken in any case") << "tomas"
                                                                         << "tomas and Tomas"
                                                                         << "[PERSON_1] and [PERSON_2]";
        QTest::newRow("never inside a word") << "Ann Lee"
                                             << "Annexin, Leeway."
                                             << "Annexin, Leeway.";
        QTest::newRow("after non-") << "Will Hodgkin"
                                    << "Non-Hodgkin and non-Hodgkin lymphoma; Hodgkin lymphoma."
                                    << "Non-Hodgkin and non-Hodgkin lymphoma; Hodgkin lymphoma.";
        // What marks a date here is "in", "of" or a day number before the word, a year or an
        // ordinal after it, or "mid-" in front.
        QTest::newRow("a month in a date or after a word of time")
            << "Olivia May"
            << "Review in May, by 3 May or 3rd of May, May 2027, May 4th, mid-May."
            << "Review in May, by 3 May or 3rd of May, May 2027, May 4th, mid-May.";
        // "in May's absence" has the same "in" as the row above, but the possessive makes it a
        // person, so the name is covered.
        QTest::newRow("a month's word said as a name") << "Olivia May"
                                                       << "May is keen; Dr May agreed; in May's absence."
                                                       << "[PERSON_1] is keen; Dr [PERSON_1] agreed; in [PERSON_1]'s "
                                                          "absence.";
    }

    void aNameSaidInPartIsCoveredWhereItStandsAsAName() {
        QFETCH(QString, registered);
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(mapOfNames({registered}).redact(text), redacted);
    }

    // "Ann" is part of two names, and "Lee" is both a part and an entry of its own. The full names
    // are replaced whole, giving 2 and 1, "Lee" takes its own entry's 3, and the lone "Ann" gets
    // the next free number, 4.
    void aPartOfOneNameNeverSplitsAnotherOrTakesAnEntrysOwnName() {
        EntityMap map = mapOfNames({QStringLiteral("Ann Lee"), QStringLiteral("Bo Ann"), QStringLiteral("Lee")});
        QCOMPARE(map.redact(QStringLiteral("Bo Ann met Ann Lee; Lee and Ann.")),
                 QStringLiteral("[PERSON_2] met [PERSON_1]; [PERSON_3] and [PERSON_4]."));
    }

    // Each category counts for itself: the birth date registered between two names does not push
    // the second name past [PERSON_2].
    void numbersPlaceholdersPerCategory() {
        EntityMap map;
        QCOMPARE(map.registerSpan(SpanCategory::personName, QStringLiteral("Anna Quellan")),
                 QStringLiteral("[PERSON_1]"));
        QCOMPARE(map.registerSpan(SpanCategory::dateOfBirth, QStringLiteral("12/03/1975")), QStringLiteral("[DOB_1]"));
        QCOMPARE(map.registerSpan(SpanCategory::personName, QStringLiteral("Brin Ostrova")),
                 QStringLiteral("[PERSON_2]"));
        // The same text under another category is another identifier.
        QCOMPARE(map.registerSpan(SpanCategory::phoneNumber, QStringLiteral("0412345678")),
                 QStringLiteral("[PHONE_1]"));
        QCOMPARE(map.registerSpan(SpanCategory::medicareOrSSN, QStringLiteral("0412345678")), QStringLiteral("[ID_1]"));
        QCOMPARE(map.registerSpan(SpanCategory::medicalRecordNumber, QStringLiteral("MRN 55")),
                 QStringLiteral("[MRN_1]"));
        QCOMPARE(map.entries().size(), 6);
        // Equal lengths keep registration order: the phone's placeholder stands in the text.
        QCOMPARE(map.redact(QStringLiteral("mobile 0412345678")), QStringLiteral("mobile [PHONE_1]"));
    }

    // For this category registerSpan returns an empty string and adds no entry, so the drug stays
    // readable beside the hidden name.
    void drugNamesAreNeverRegistered() {
        EntityMap map;
        map.registerSpan(SpanCategory::personName, QStringLiteral("Anna Quellan"));
        QCOMPARE(map.registerSpan(SpanCategory::drugName, QStringLiteral("metformin")), QString());
        QCOMPARE(map.entries().size(), 1);
        QCOMPARE(map.redact(QStringLiteral("metformin for Anna Quellan")), QStringLiteral("metformin for [PERSON_1]"));
    }

    // The short name is registered first, so replacing in registration order would give "Anna
    // [PERSON_1]". The longer name has to win whatever its number.
    void aNameInsideALongerNameIsReplacedOnlyWhereItStandsAlone() {
        EntityMap map = mapOfNames({QStringLiteral("Quellan"), QStringLiteral("Anna Quellan")});
        QCOMPARE(map.redact(QStringLiteral("Anna Quellan; Quellan")), QStringLiteral("[PERSON_2]; [PERSON_1]"));
    }

    void pseudonymsNeverRepeatWhenThePoolWraps() {
        QStringList names = elevenNames;
        names << QStringLiteral("Lia Dunmore") << QStringLiteral("Moss Arden") << QStringLiteral("Nia Coombe");
        const EntityMap map = mapOfNames(names, EntityMap::Style::pseudonym);
        QSet<QString> placeholders;
        for (const EntityMap::Entry& entry : map.entries()) {
            QVERIFY2(!entry.placeholder.startsWith(QLatin1Char('[')), qPrintable(entry.placeholder));
            placeholders.insert(entry.placeholder);
        }
        QCOMPARE(placeholders.size(), names.size());
        // The thirteenth name shares the first one's pool value, but not its placeholder, and restores to itself.
        const QString first = map.entries().at(0).placeholder;
        const QString thirteenth = map.entries().at(12).placeholder;
        // The first placeholder is a prefix of the thirteenth. Restoring it inside the longer one
        // would leave "Anna Quellan" and a remainder where "Moss Arden" belongs.
        QVERIFY(thirteenth.startsWith(first));
        QCOMPARE(map.restore(first + QStringLiteral(" and ") + thirteenth).text,
                 QStringLiteral("Anna Quellan and Moss Arden"));

        EntityMap dates(EntityMap::Style::pseudonym);
        QVERIFY(
            !dates.registerSpan(SpanCategory::dateOfBirth, QStringLiteral("12/03/1975")).startsWith(QLatin1Char('[')));
    }

    // The rows run against the eleven registered names, with no redact before. Leftovers are the
    // pieces that look like a placeholder but were not replaced.
    void restoresThePlaceholdersItIssuedInTheFormsModelsWrite_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("restored");
        QTest::addColumn<QStringList>("leftovers");
        // Matching number 1 inside "[PERSON_10]" would put the wrong name there, so the whole
        // number has to be read.
        QTest::newRow("tenth before first") << "[PERSON_10] saw [PERSON_1]"
                                            << "Jun Okafor saw Anna Quellan" << QStringList{};
        QTest::newRow("eleventh") << "[PERSON_11]."
                                  << "Kit Selwyn." << QStringList{};
        QTest::newRow("repeated") << "[PERSON_2], [PERSON_2] and [PERSON_2]"
                                  << "Brin Ostrova, Brin Ostrova and Brin Ostrova" << QStringList{};
        QTest::newRow("omitted leaves no trace") << "No names here."
                                                 << "No names here." << QStringList{};
        QTest::newRow("other capitals") << "[Person_1], [person_2], [pErSoN_3]"
                                        << "Anna Quellan, Brin Ostrova, Cato Marsh" << QStringList{};
        QTest::newRow("a space, a hyphen or nothing for the underscore")
            << "[PERSON 1], [PERSON-2], [person\u20133] and [PERSON4]"
            << "Anna Quellan, Brin Ostrova, Cato Marsh and Dora Pike" << QStringList{};
        QTest::newRow("spaces inside the brackets") << "[ PERSON_1 ]"
                                                    << "Anna Quellan" << QStringList{};
        // Without brackets, either capitals or the underscore is enough: "PERSON 3" and "person_2"
        // are both restored.
        QTest::newRow("no brackets") << "PERSON_1, person_2, PERSON 3, PERSON-4 and PERSON5."
                                     << "Anna Quellan, Brin Ostrova, Cato Marsh, Dora Pike and Eli Vance."
                                     << QStringList{};
        // There are neither capitals nor an underscore here, but 1 and 2 were issued, so the words
        // are reported instead of replaced.
        QTest::newRow("no brackets nor capitals may be prose: left and named")
            << "Person 1 and person-2 came."
            << "Person 1 and person-2 came." << QStringList{"Person 1", "person-2"};
        // Number 12 is one past the last name, and no birth date or ID was registered. "[DOB_1]"
        // stands twice in the reply but is listed once.
        QTest::newRow("not issued: left and named")
            << "[PERSON_12], [DOB_1], ID_1, [DOB_1]"
            << "[PERSON_12], [DOB_1], ID_1, [DOB_1]" << QStringList{"[PERSON_12]", "[DOB_1]", "ID_1"};
        QTest::newRow("another number: left and named") << "[PERSON_01]"
                                                        << "[PERSON_01]" << QStringList{"[PERSON_01]"};
        // These resemble the loose forms, but none has a number this map issued, so unlike "Person
        // 1" they are not reported.
        QTest::newRow("prose that is no placeholder of this map")
            << "Person 12, ID 1.5 mg, DOB 3/7/82 at 10:30, MRN 4:1."
            << "Person 12, ID 1.5 mg, DOB 3/7/82 at 10:30, MRN 4:1." << QStringList{};
    }

    void restoresThePlaceholdersItIssuedInTheFormsModelsWrite() {
        QFETCH(QString, reply);
        QFETCH(QString, restored);
        QFETCH(QStringList, leftovers);
        const EntityMap::Restored result = mapOfNames(elevenNames).restore(reply);
        QCOMPARE(result.text, restored);
        QCOMPARE(result.leftovers, leftovers);
    }

    // The map remembers which placeholder-like forms the dictation held, so redact must run on the
    // same map before restore. Otherwise "ID 1" would become the Medicare number, just as "PERSON
    // 3" becomes a name in the rows above.
    void aFormTheDictationHeldIsNotTakenForAPlaceholder() {
        EntityMap map;
        map.registerSpan(SpanCategory::medicareOrSSN, QStringLiteral("2953 18472 1"));
        const QString dictated = QStringLiteral("Medicare 2953 18472 1; trial ID 1 and trial ID_2 consented.");
        QCOMPARE(map.redact(dictated), QStringLiteral("Medicare [ID_1]; trial ID 1 and trial ID_2 consented."));
        // "ID 1" may be the model's form of [ID_1] or the dictation's words: left as written, and named.
        const EntityMap::Restored restored =
            map.restore(QStringLiteral("Trial ID 1 and trial ID_2 consented; Medicare [ID_1]."));
        QCOMPARE(restored.text, QStringLiteral("Trial ID 1 and trial ID_2 consented; Medicare 2953 18472 1."));
        // "ID 1" could mean the issued [ID_1], so it is named. "ID_2" came from the dictation and
        // matches no issued placeholder, so it is left out of the list.
        QCOMPARE(restored.leftovers, QStringList{"ID 1"});
    }
};

// This main starts the tests without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestEntityMap)
#include "TestEntityMap.moc"
