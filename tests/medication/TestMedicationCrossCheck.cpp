// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationCrossCheck.h"

#include <QTest>

using namespace vantrel;

using Groups = QList<QStringList>;
// Lets a list of matches be held in a QVariant, as a column of a test table needs. The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(QList<DrugNameMatch>)

namespace {

// Each group lists names of one drug. Capitals differ on purpose between entries, so the rows can
// show that findings repeat the spelling given here, and the order of the groups sets the order of
// the findings.
const Groups groups{
    {QStringLiteral("atorvastatin"), QStringLiteral("Lipitor")},
    {QStringLiteral("metoprolol"), QStringLiteral("Toprol")},
    {QStringLiteral("Warfarin"), QStringLiteral("Coumadin")},
    {QStringLiteral("Amoxicillin"), QStringLiteral("Amoxil")},
};

// The dictated words come first, then the drug they probably mean.
const DrugNameMatch metaProLol{QStringLiteral("meta pro lol"), QStringLiteral("metoprolol"), 0.875};

} // namespace

// Checks the comparison of a dictation with the note written from it. A drug named on one side
// only is a finding: "dropped" when it was dictated but not written, "invented" when it was
// written without a source. Names are compared by group, and both texts must have content before
// anything is reported.
class TestMedicationCrossCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findingsCompareWholeDrugGroups_data() {
        QTest::addColumn<QString>("dictated");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<DrugNameMatch>>("matches");
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QStringList>("findings"); // "issue name: detail"
        // Without a dictation there is nothing to compare with, so the warfarin in the note is not
        // reported as invented.
        QTest::newRow("empty dictation") << QStringLiteral("  ") << QStringLiteral("Warfarin 5 mg")
                                         << QList<DrugNameMatch>{} << QStringList{} << QStringList{};
        // The reverse case: a blank note does not make every dictated drug a dropped one.
        QTest::newRow("empty note") << QStringLiteral("warfarin 5 mg") << QStringLiteral("\n") << QList<DrugNameMatch>{}
                                    << QStringList{} << QStringList{};
        // Lipitor and atorvastatin share a group, so either name in the note answers for the
        // other.
        QTest::newRow("brand dictated, generic written")
            << QStringLiteral("on lipitor 40") << QStringLiteral("Atorvastatin 40 mg nocte.") << QList<DrugNameMatch>{}
            << QStringList{} << QStringList{};
        // A drug found in a reference snippet has a source, so it is not invented although nobody
        // dictated it. The blank snippet must have no effect.
        QTest::newRow("named only in a reference snippet")
            << QStringLiteral("review in a week") << QStringLiteral("Continue warfarin.") << QList<DrugNameMatch>{}
            << QStringList{QStringLiteral(" "), QStringLiteral("Current medicines: Warfarin 3 mg")} << QStringList{};
        QTest::newRow("misheard drug written correctly")
            << QStringLiteral("started meta pro lol 25") << QStringLiteral("Started metoprolol 25 mg.")
            << QList<DrugNameMatch>{metaProLol} << QStringList{} << QStringList{};
        // No name from the groups was dictated here; the match alone ties the words to metoprolol.
        // The detail therefore quotes the words as heard and adds the likely drug.
        QTest::newRow("misheard drug missing from the note")
            << QStringLiteral("started meta pro lol 25") << QStringLiteral("Blood pressure reviewed.")
            << QList<DrugNameMatch>{metaProLol} << QStringList{}
            << QStringList{QStringLiteral("dropped metoprolol: \"meta pro lol\" was dictated (likely metoprolol) but "
                                          "is missing from the note.")};
        // Normalising turns "Meta-pro-lol" into the dictated words, so they count as kept even
        // though the proper name is missing.
        QTest::newRow("misheard words kept in the note")
            << QStringLiteral("started meta pro lol 25") << QStringLiteral("Started Meta-pro-lol 25 mg [unclear].")
            << QList<DrugNameMatch>{metaProLol} << QStringList{} << QStringList{};
        // The finding carries the name that was found, Amoxil, not the first name of its group,
        // and writes it as the group does instead of in the note's capitals.
        QTest::newRow("invented drug keeps the lexicon's spelling")
            << QStringLiteral("chest is clear") << QStringLiteral("Chest clear. Commenced AMOXIL.")
            << QList<DrugNameMatch>{} << QStringList{}
            << QStringList{QStringLiteral("invented Amoxil: \"Amoxil\" appears in the note but was not dictated.")};
        // "Toprolol" begins with Toprol, yet it is another word. It neither answers for the
        // dictated metoprolol nor counts as an invented Toprol.
        QTest::newRow("only whole words match")
            << QStringLiteral("metoprolol 50") << QStringLiteral("Toprolol 50 mg.") << QList<DrugNameMatch>{}
            << QStringList{}
            << QStringList{
                   QStringLiteral("dropped metoprolol: \"metoprolol\" was dictated but does not appear in the note.")};
        // Coumadin was dictated first, but its group is third, so Lipitor leads. Dropped and
        // invented findings alternate, as they are not sorted by kind.
        QTest::newRow("findings follow the group order")
            << QStringLiteral("coumadin 3 mg and lipitor") << QStringLiteral("Amoxicillin and metoprolol.")
            << QList<DrugNameMatch>{} << QStringList{}
            << QStringList{
                   QStringLiteral("dropped Lipitor: \"Lipitor\" was dictated but does not appear in the note."),
                   QStringLiteral("invented metoprolol: \"metoprolol\" appears in the note but was not dictated."),
                   QStringLiteral("dropped Coumadin: \"Coumadin\" was dictated but does not appear in the note."),
                   QStringLiteral("invented Amoxicillin: \"Amoxicillin\" appears in the note but was not dictated.")};
    }
    void findingsCompareWholeDrugGroups() {
        QFETCH(QString, dictated);
        QFETCH(QString, note);
        QFETCH(QList<DrugNameMatch>, matches);
        QFETCH(QStringList, references);
        QFETCH(QStringList, findings);
        QStringList shown;
        // The small groups above are passed in, so the expected findings do not depend on the
        // lexicon's contents.
        for (const DrugMentionFinding& finding :
             MedicationCrossCheck::crossCheck(dictated, note, matches, references, groups))
            shown.append((finding.issue == DrugMentionIssue::invented ? QStringLiteral("invented ")
                                                                      : QStringLiteral("dropped ")) +
                         finding.name + QStringLiteral(": ") + finding.detail);
        // Comparing the whole list checks the number and order of the findings as well as their
        // wording.
        QCOMPARE(shown, findings);
    }

    void termsMatchOnlyAsWholeWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("contained");
        // Capitals, the hyphen and the comma disappear in normalising, so the three words match as
        // a sequence.
        QTest::newRow("words around") << QStringLiteral("Took Meta-Pro lol, daily") << QStringLiteral("meta pro lol")
                                      << true;
        // Here the term is a true substring of the text but does not start at a word boundary.
        QTest::newRow("inside a longer word") << QStringLiteral("metoprolol") << QStringLiteral("toprol") << false;
        // An empty term would be found in any text by a plain substring search, so it has to be
        // turned down explicitly.
        QTest::newRow("a term that normalises to nothing") << QStringLiteral("a - b") << QStringLiteral(" - ") << false;
    }
    void termsMatchOnlyAsWholeWords() {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(bool, contained);
        // The text goes through padded() once before the search, while the term is handed over as
        // written.
        QCOMPARE(MedicationCrossCheck::containsTerm(MedicationCrossCheck::padded(text), term), contained);
    }
};

QTEST_GUILESS_MAIN(TestMedicationCrossCheck)
#include "TestMedicationCrossCheck.moc"
