// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/PassageRanges.h"
#include "commands/RowEditCheck.h"
#include "support/LineEditMeaningPairs.h"

#include <QTest>

using namespace vantrel;

using Rejection = std::optional<RowEditCheck::Rejection>;
Q_DECLARE_METATYPE(Rejection)
Q_DECLARE_METATYPE(TextRange)
Q_DECLARE_METATYPE(QList<TextRange>)

namespace {

/// The range of the first `needle` in `text`.
TextRange find(const QString& text, const QString& needle) { return {int(text.indexOf(needle)), int(needle.size())}; }

RowEditCheck::Rejection newNumber(const char* number) {
    return {RowEditCheck::Rejection::Kind::newNumber, QString::fromUtf8(number), {}};
}

RowEditCheck::Rejection lostQuantity(const QStringList& quantities) {
    return {RowEditCheck::Rejection::Kind::lostQuantity, {}, quantities};
}

/// The question the check asks about an edit of line 1, or an empty string when the edit needs none.
QString questionFor(const QString& sent, const QString& edited, const QString& instruction) {
    const KnownDrugNames drugs(test::lineEditDrugGroups());
    const QList<EditLicence::Change> changes = RowEditCheck::unlicensedChanges(sent, edited, instruction, drugs);
    return changes.isEmpty() ? QString() : RowEditCheck::question(changes, QStringLiteral("line 1"));
}

/// For the tables of what an edit changes: the columns sent, edited, instruction and question.
void licenceColumns() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("question"); // empty: applied without asking
}

void compareLicence() {
    QFETCH(QString, sent);
    QFETCH(QString, edited);
    QFETCH(QString, instruction);
    QFETCH(QString, question);
    QCOMPARE(RowEditCheck::checkEdit(sent, edited, instruction), Rejection());
    QCOMPARE(questionFor(sent, edited, instruction), question);
}

/// Compares the check's answer with the row's; for the tables of checkEdit's cases.
void compareCheckEdit() {
    QFETCH(QString, sent);
    QFETCH(QString, edited);
    QFETCH(QString, instruction);
    QFETCH(Rejection, rejection);
    QCOMPARE(RowEditCheck::checkEdit(sent, edited, instruction), rejection);
}

} // namespace

class TestRowEditCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unclearRemoval_data() {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<bool>("local");
        QTest::newRow("remove the unclear") << "remove the unclear" << true;
        QTest::newRow("take out, fillers, brackets") << "please take out all the [unclear] markers" << true;
        QTest::newRow("get rid of") << "Get rid of the unclear tags" << true;
        QTest::newRow("another verb") << "erase unclear" << true;
        QTest::newRow("more to do") << "remove the unclear and fix the dose" << false;
        QTest::newRow("verb alone") << "remove it" << false;
        QTest::newRow("verb not first") << "unclear remove" << false;
        QTest::newRow("no verb") << "the unclear" << false;
    }
    void unclearRemoval() {
        QFETCH(QString, instruction);
        QFETCH(bool, local);
        QCOMPARE(RowEditCheck::isUnclearRemoval(instruction), local);
    }

    void unclearMarkersInTheRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextRange>("range");
        QTest::addColumn<QList<TextRange>>("markers");
        const QString line = QStringLiteral("Started on the oversight [unclear] daily");
        QTest::newRow("with the space before")
            << line << TextRange{0, int(line.size())} << QList<TextRange>{find(line, " [unclear]")};
        const QString two = QStringLiteral("[UNCLEAR] dose\t[Unclear]. Next [unclear]");
        QTest::newRow("any case, a tab, the range's start")
            << two << TextRange{0, 24} << QList<TextRange>{{0, 9}, find(two, "\t[Unclear]")};
        QTest::newRow("outside the range") << line << TextRange{0, 10} << QList<TextRange>{};
    }
    void unclearMarkersInTheRange() {
        QFETCH(QString, text);
        QFETCH(TextRange, range);
        QFETCH(QList<TextRange>, markers);
        QCOMPARE(RowEditCheck::unclearMarkerRanges(text, range), markers);
    }

    void checkEdit_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<Rejection>("rejection");
        const QString fifty(50, u'a');
        QTest::newRow("220 for 50 is allowed") << fifty << QString(220, u'b') << "" << Rejection();
        QTest::newRow("221 for 50 is too long")
            << fifty << QString(221, u'b') << "" << Rejection(RowEditCheck::Rejection{});
        QTest::newRow("characters, not code units")
            << fifty << QString(219, u'b') + QStringLiteral("e\u0301") << "" << Rejection();
        QTest::newRow("dose raised") << "Take 10 mg daily."
                                     << "Take 100 mg daily."
                                     << "fix the dose" << Rejection(newNumber("100"));
        QTest::newRow("dose in the instruction") << "Take 10 mg daily."
                                                 << "Take 100 mg daily."
                                                 << "change the dose to 100 mg" << Rejection();
        QTest::newRow("one hundred is no number here")
            << "Take 10 mg daily."
            << "Take 100 mg daily."
            << "change the dose to one hundred mg" << Rejection(newNumber("100"));
        QTest::newRow("spoken pair") << "Take 10 mg daily."
                                     << "Take 25 mg daily."
                                     << "change the dose to twenty five mg" << Rejection();
        QTest::newRow("numbers as written") << "Take 5 mg."
                                            << "Take 5.0 mg."
                                            << "tidy" << Rejection(newNumber("5.0"));
        QTest::newRow("kept numbers") << "BP 120/80, HR 72."
                                      << "Blood pressure 120/80, heart rate 72."
                                      << "expand" << Rejection();
    }

    // What goes with a dose: its unit, frequency, route and duration, however they are spelt.
    void keepsWhatGoesWithADose_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<Rejection>("rejection");
        QTest::newRow("a shortening drops unit and frequency")
            << "- Amoxicillin 500 mg three times daily."
            << "- Amoxicillin 500."
            << "make it shorter" << Rejection(lostQuantity({"500 mg", "three times daily"}));
        QTest::newRow("unit dropped") << "Metformin 500 mg twice daily."
                                      << "Metformin 500 twice daily."
                                      << "tidy it" << Rejection(lostQuantity({"500 mg"}));
        QTest::newRow("unit changed") << "Levothyroxine 50 mcg once daily."
                                      << "Levothyroxine 50 mg once daily."
                                      << "tidy it" << Rejection(lostQuantity({"50 mcg"}));
        QTest::newRow("unit changed with the asked dose")
            << "Take 10 mg daily."
            << "Take 20 mcg daily."
            << "change the dose to 20 mg" << Rejection(lostQuantity({"10 mg"}));
        QTest::newRow("frequency dropped") << "Amoxicillin 500 mg tds for 5 days."
                                           << "Amoxicillin 500 mg for 5 days."
                                           << "make it shorter" << Rejection(lostQuantity({"tds"}));
        QTest::newRow("frequency changed") << "Amoxicillin 500 mg bd."
                                           << "Amoxicillin 500 mg tds."
                                           << "fix the spelling" << Rejection(lostQuantity({"bd"}));
        QTest::newRow("frequency dropped with the asked dose")
            << "Take 10 mg twice daily."
            << "Take 20 mg."
            << "change the dose to 20 mg" << Rejection(lostQuantity({"twice daily"}));
        QTest::newRow("frequency of the second dose") << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
                                                      << "Paracetamol 1 g qid, ibuprofen 400 mg."
                                                      << "make it shorter" << Rejection(lostQuantity({"tds"}));
        QTest::newRow("route dropped") << "Ceftriaxone 2 g IV once daily."
                                       << "Ceftriaxone 2 g once daily."
                                       << "make it shorter" << Rejection(lostQuantity({"IV"}));
        QTest::newRow("route changed") << "Ondansetron 4 mg PO when required."
                                       << "Ondansetron 4 mg IM when required."
                                       << "tidy it" << Rejection(lostQuantity({"PO"}));
        QTest::newRow("duration dropped") << "Doxycycline 100 mg once daily for 7 days."
                                          << "Doxycycline 100 mg once daily."
                                          << "make it shorter" << Rejection(lostQuantity({"for 7 days"}));
        QTest::newRow("duration changed") << "Doxycycline 100 mg once daily for 7 days."
                                          << "Doxycycline 100 mg once daily for 7 weeks."
                                          << "tidy it" << Rejection(lostQuantity({"for 7 days"}));
        QTest::newRow("a shortening drops the dose") << "- Amoxicillin 500 mg three times daily."
                                                     << "- Amoxicillin three times daily."
                                                     << "make it shorter" << Rejection(lostQuantity({"500 mg"}));
        QTest::newRow("a shortening drops the dose and its frequency")
            << "- Amoxicillin 500 mg three times daily."
            << "- Amoxicillin."
            << "make it shorter" << Rejection(lostQuantity({"500 mg", "three times daily"}));
        QTest::newRow("a grammar fix drops the second drug")
            << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
            << "Paracetamol 1 g qid."
            << "fix the grammar" << Rejection(lostQuantity({"400 mg", "tds"}));
        QTest::newRow("the other drug named")
            << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
            << "Paracetamol 1 g qid."
            << "fix the spelling of paracetamol" << Rejection(lostQuantity({"400 mg", "tds"}));
        QTest::newRow("the dose's number alone is no name")
            << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
            << "Paracetamol 1 g qid."
            << "keep it under 400 characters" << Rejection(lostQuantity({"400 mg", "tds"}));
        QTest::newRow("the passage emptied by a shortening")
            << "Amoxicillin 500 mg tds."
            << ""
            << "make it shorter" << Rejection(lostQuantity({"500 mg", "tds"}));

        QTest::newRow("a shortening that keeps them")
            << "- Amoxicillin 500 mg three times daily for 5 days, to be taken orally with food."
            << "- Amoxicillin 500 mg orally three times daily for 5 days."
            << "make it shorter" << Rejection();
        QTest::newRow("abbreviations spelt out")
            << "Amoxicillin 500 mg tds PO for 5 days."
            << "Amoxicillin 500 milligrams three times a day by mouth for five days."
            << "expand the abbreviations" << Rejection();
        QTest::newRow("the asked dose keeps the rest") << "Take 10 mg twice daily."
                                                       << "Take 20 mg twice daily."
                                                       << "change the dose to 20 mg" << Rejection();
        QTest::newRow("the asked frequency") << "Amoxicillin 500 mg bd."
                                             << "Amoxicillin 500 mg three times daily."
                                             << "make it three times daily" << Rejection();
        QTest::newRow("the asked duration") << "Doxycycline 100 mg once daily for 7 days."
                                            << "Doxycycline 100 mg once daily for 10 days."
                                            << "make it 10 days" << Rejection();
        QTest::newRow("the term the instruction removes") << "Ondansetron 4 mg PO PRN."
                                                          << "Ondansetron 4 mg PO."
                                                          << "remove the PRN" << Rejection();
        QTest::newRow("a dose removed whole") << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
                                              << "Paracetamol 1 g qid."
                                              << "remove the ibuprofen" << Rejection();
        QTest::newRow("a dose gone with its drug named") << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
                                                         << "Paracetamol 1 g qid."
                                                         << "she no longer takes ibuprofen" << Rejection();
        QTest::newRow("a dose gone as named") << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
                                              << "Paracetamol 1 g qid."
                                              << "no more 400 mg" << Rejection();
        QTest::newRow("a dose gone as asked, unnamed") << "Paracetamol 1 g qid, ibuprofen 400 mg tds."
                                                       << "Paracetamol 1 g qid."
                                                       << "stop the second drug" << Rejection();
        QTest::newRow("a frequency of no dose") << "Amoxicillin 500 mg tds. Weigh him daily."
                                                << "Amoxicillin 500 mg tds."
                                                << "remove the weighing" << Rejection();
        QTest::newRow("the passage deleted") << "Amoxicillin 500 mg tds."
                                             << ""
                                             << "delete this line" << Rejection();
    }
    void keepsWhatGoesWithADose() { compareCheckEdit(); }

    void checkEdit() { compareCheckEdit(); }

    // Negations, sides, allergy and resuscitation words, drug names, opposite prefixes and the order of numbers.
    void keepsWhatCarriesMeaning_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("question");
        QTest::addColumn<Rejection>("rejection");
        for (const test::LineEditPair& pair : test::lineEditMeaningPairs())
            QTest::newRow(pair.tag) << pair.sent << pair.edited << pair.instruction << pair.question << pair.rejection;
    }
    void keepsWhatCarriesMeaning() {
        QFETCH(QString, sent);
        QFETCH(QString, edited);
        QFETCH(QString, instruction);
        QFETCH(QString, question);
        QFETCH(Rejection, rejection);
        QCOMPARE(RowEditCheck::checkEdit(sent, edited, instruction), rejection);
        if (!rejection)
            QCOMPARE(questionFor(sent, edited, instruction), question);
    }

    // Each text is read by one rule: lines on which a bare count meets the same count with a unit, and every line
    // of the meaning table, pass unchanged and ask nothing.
    void unchangedEditsPass_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("count with a frequency, then with a unit") << "- Paracetamol 1 qds, 1 g max per dose.";
        QTest::newRow("count with bd, then a total") << "- Metformin 1 bd, 1 g total.";
        QTest::newRow("count with tid, then mg") << "7 tid then 7 mg";
        QTest::newRow("an expansion inside a negation") << "No SOB or CP; NBM, NKDA. Not for resus.";
        for (const test::LineEditPair& pair : test::lineEditMeaningPairs()) {
            QTest::newRow(qPrintable(QStringLiteral("sent: ") + QLatin1String(pair.tag))) << pair.sent;
            QTest::newRow(qPrintable(QStringLiteral("edited: ") + QLatin1String(pair.tag))) << pair.edited;
        }
    }
    void unchangedEditsPass() {
        QFETCH(QString, line);
        const QString instruction = QStringLiteral("make it shorter");
        QCOMPARE(RowEditCheck::checkEdit(line, line, instruction), Rejection());
        QCOMPARE(questionFor(line, line, instruction), QString());
    }

    // A negation governs its clause to the end, or to a word that ends its scope; splitting the clause, or moving
    // the scope's end, turns a finding over.
    void negationScope_data() {
        licenceColumns();
        const QString split = QStringLiteral("split into two sentences");
        QTest::newRow("the second finding of a negation split off")
            << "No chest pain or shortness of breath."
            << "No chest pain. Shortness of breath." << split
            << test::asked("changes \u201cshortness of breath\u201d from negated to affirmed");
        QTest::newRow("a list after one negation stays negated")
            << "Denies nausea, vomiting or diarrhoea."
            << "Denies nausea. Vomiting or diarrhoea." << split
            << test::asked("changes \u201cvomiting or diarrhoea\u201d from negated to affirmed");
        QTest::newRow("a scope-ending word moved")
            << "No rash but itching at night."
            << "No rash or itching at night." << QStringLiteral("tidy it")
            << test::asked("changes \u201citching at night\u201d from affirmed to negated");
        QTest::newRow("a negation after its findings")
            << "Pulmonary embolism ruled out."
            << "Pulmonary embolism." << QStringLiteral("make it shorter")
            << test::asked("changes \u201cPulmonary embolism\u201d from negated to affirmed");
        QTest::newRow("a pseudo-negation negates nothing")
            << "No change in the rash; itching persists."
            << "No change in the rash. Itching persists." << split << QString();
        QTest::newRow("the same scope with the clauses joined")
            << "No fever. No cough."
            << "No fever or cough." << QStringLiteral("join them") << QString();
    }
    void negationScope() { compareLicence(); }

    void actionsAndTiming_data() {
        licenceColumns();
        QTest::newRow("continue into withhold") << "- Warfarin 3 mg, continue."
                                                << "- Warfarin 3 mg, withhold." << QStringLiteral("make it clearer")
                                                << test::asked("changes \u201ccontinue\u201d to \u201cwithhold\u201d");
        QTest::newRow("one way of stopping for another")
            << "- Naproxen: ceased."
            << "- Naproxen: stopped." << QStringLiteral("make it clearer") << QString();
        QTest::newRow("the action the instruction names")
            << "- Naproxen: continue."
            << "- Naproxen: stop." << QStringLiteral("stop the naproxen") << QString();
        QTest::newRow("before into after") << "Insulin before breakfast."
                                           << "Insulin after breakfast." << QStringLiteral("tidy")
                                           << test::asked("changes \u201cbefore\u201d to \u201cafter\u201d");
    }
    void actionsAndTiming() { compareLicence(); }

    void valuesInWords_data() {
        licenceColumns();
        QTest::newRow("a count in words changed")
            << "Use three drops in each eye."
            << "Use four drops in each eye." << QStringLiteral("tidy")
            << test::asked("changes \u201cUse three drops\u201d to \u201cUse four drops\u201d");
        QTest::newRow("a compound number in words")
            << "Walked three hundred and twenty metres."
            << "Walked 320 metres." << QStringLiteral("use digits") << QString();
        QTest::newRow("a number spelt out")
            << "Seen 2 weeks ago."
            << "Seen two weeks ago." << QStringLiteral("spell the numbers out") << QString();
        QTest::newRow("a reading reversed in place")
            << "Pressure 150/95 on arrival."
            << "Pressure 95/150 on arrival." << QStringLiteral("tidy")
            << test::asked("changes \u201cPressure 150/95 on arrival\u201d to \u201cPressure 95/150 on arrival\u201d");
    }
    void valuesInWords() { compareLicence(); }

    void sidesAndOpposites_data() {
        licenceColumns();
        QTest::newRow("an abbreviated side swapped")
            << "Pain in L groin."
            << "Pain in R groin." << QStringLiteral("expand it")
            << test::asked("changes \u201cL groin\u201d to \u201cR groin\u201d");
        QTest::newRow("an abbreviated side spelt out")
            << "Pain in L groin."
            << "Pain in the left groin." << QStringLiteral("expand it") << QString();
        QTest::newRow("an opposite one letter apart")
            << "Pupils reactive."
            << "Pupils unreactive." << QStringLiteral("fix the spelling")
            << test::asked("changes \u201creactive\u201d to \u201cunreactive\u201d");
        QTest::newRow("a spelling fix of a misspelt word")
            << "Tendr over the scaphoid."
            << "Tender over the scaphoid." << QStringLiteral("fix the spelling") << QString();
    }
    void sidesAndOpposites() { compareLicence(); }

    void consentUrgencyAndDates_data() {
        licenceColumns();
        QTest::newRow("capacity negated")
            << "Has capacity for this decision."
            << "Lacks capacity for this decision." << QStringLiteral("tidy")
            << test::asked("changes \u201ccapacity for this decision\u201d from affirmed to negated");
        QTest::newRow("urgency swapped") << "Urgent referral to ENT."
                                         << "Routine referral to ENT." << QStringLiteral("tidy")
                                         << test::asked("changes \u201cUrgent\u201d to \u201cRoutine\u201d");
        QTest::newRow("a weekday moved") << "Bloods on Thursday."
                                         << "Bloods on Friday." << QStringLiteral("tidy")
                                         << test::asked("changes \u201cThursday\u201d to \u201cFriday\u201d");
        QTest::newRow("a status word swapped") << "Non-drinker."
                                               << "Drinker." << QStringLiteral("tidy")
                                               << test::asked("changes \u201cdrinker\u201d from negated to affirmed");
    }
    void consentUrgencyAndDates() { compareLicence(); }

    // What a rewording may change without asking: reordered findings, a folded negation, a removal asked for.
    void licensedRewordings_data() {
        licenceColumns();
        QTest::newRow("findings reordered")
            << "Reports cough and wheeze."
            << "Reports wheeze and cough." << QStringLiteral("put the wheeze first") << QString();
        QTest::newRow("negations folded")
            << "No haematuria, no dysuria, no frequency."
            << "No haematuria, dysuria or frequency." << QStringLiteral("shorten it") << QString();
        QTest::newRow("a frequency spelt out as its canonical form")
            << "Amlodipine 5 mg od, nocte."
            << "Amlodipine 5 mg once daily, at night." << QStringLiteral("expand the abbreviations") << QString();
        QTest::newRow("a removal asked for")
            << "Cough, wheeze and a sore throat."
            << "Cough and wheeze." << QStringLiteral("remove the sore throat") << QString();
        QTest::newRow("a shortening that drops a finding")
            << "Cough, wheeze and a sore throat."
            << "Cough and wheeze." << QStringLiteral("make it shorter") << test::asked("drops \u201csore\u201d", 1);
        QTest::newRow("a word the instruction does not name")
            << "Refer to dermatology."
            << "Refer to rheumatology." << QStringLiteral("make it clearer")
            << test::asked("changes \u201cdermatology\u201d to \u201crheumatology\u201d");
    }
    void licensedRewordings() { compareLicence(); }

    void aChangeAmongUnchangedLinesIsMarkedWhereTheEditWritesIt() {
        const KnownDrugNames drugs(test::lineEditDrugGroups());
        const QString sent = QStringLiteral("No fever.\nfolic\nacid daily.\nContinue aspirin.\nNo rash.\nReview.");
        const QString edited = QStringLiteral("No fever.\nfolic\nacid daily.\nStop aspirin.\nNo rash.\nReview.");
        const QList<EditLicence::Change> changes =
            RowEditCheck::unlicensedChanges(sent, edited, QStringLiteral("tidy it"), drugs);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().before, QStringLiteral("Continue"));
        QCOMPARE(changes.first().after, QStringLiteral("Stop"));
        QCOMPARE(edited.mid(changes.first().inEdit.location, changes.first().inEdit.length), QStringLiteral("Stop"));
        // A name across a line end next to the changed line reads as it does in the whole text.
        QVERIFY(RowEditCheck::unlicensedChanges(QStringLiteral("Take folic\nacid."),
                                                QStringLiteral("Take folic\nacid daily."), QStringLiteral("add daily"),
                                                drugs)
                    .isEmpty());
        const QString negatedAbove = QStringLiteral("Plan:\nNo chest pain or shortness of breath.\nReview.");
        QCOMPARE(questionFor(negatedAbove, QStringLiteral("Plan:\nNo chest pain. Shortness of breath.\nReview."),
                             QStringLiteral("split the sentence")),
                 QStringLiteral("The edit changes \u201cshortness of breath\u201d from negated to affirmed in line 1, "
                                "which your instruction didn't name."));
    }

    void drugMentions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("any case, whole words")
            << "Toprol and METFORMIN; metforminx" << QStringList{"Toprol", "METFORMIN"};
        QTest::newRow("the longest name")
            << "Paracetamol with codeine, then paracetamol" << QStringList{"Paracetamol with codeine", "paracetamol"};
        QTest::newRow("a name across a line end") << "folic\nacid" << QStringList{"folic\nacid"};
        QTest::newRow("part of a name") << "acid reflux" << QStringList{};
    }
    void drugMentions() {
        QFETCH(QString, text);
        QFETCH(QStringList, mentions);
        const KnownDrugNames drugs(
            {{"paracetamol"}, {"paracetamol with codeine"}, {"folic acid"}, {"metoprolol", "Toprol"}, {"metformin"}});
        QStringList found;
        for (const KnownDrugNames::Mention& mention : drugs.mentions(text))
            found.append(text.sliced(mention.start, mention.end - mention.start));
        QCOMPARE(found, mentions);
    }

    void rejectionTexts() {
        QCOMPARE(newNumber("100").message(), QStringLiteral("The edit introduced \u201c100\u201d, which isn't in that "
                                                            "line or your instruction. Nothing was changed."));
        QCOMPARE(newNumber("100").name(), QStringLiteral("newNumber(\"100\")"));
        QCOMPARE(RowEditCheck::Rejection{}.name(), QStringLiteral("tooLong"));
        const RowEditCheck::Rejection lost = lostQuantity({"500 mg", "three times daily"});
        QCOMPARE(lost.message(), QStringLiteral("The edit would drop or change \u201c500 mg\u201d and \u201cthree "
                                                "times daily\u201d, which your instruction didn't ask for. Nothing "
                                                "was changed."));
        QCOMPARE(lostQuantity({"bd", "PO", "for 5 days"}).message(),
                 QStringLiteral("The edit would drop or change \u201cbd\u201d, \u201cPO\u201d and \u201cfor 5 "
                                "days\u201d, which your instruction didn't ask for. Nothing was changed."));
        QCOMPARE(lost.name(), QStringLiteral("lostQuantity(\"500 mg\", \"three times daily\")"));
    }

    void questionTexts() {
        using Kind = EditLicence::Change::Kind;
        const auto change = [](Kind kind, const char* before, const char* after) {
            return EditLicence::Change{kind, QString::fromUtf8(before), QString::fromUtf8(after), {0, 0}};
        };
        QCOMPARE(RowEditCheck::question({change(Kind::replaced, "continue", "stop")}, QStringLiteral("line 7")),
                 QStringLiteral("The edit changes \u201ccontinue\u201d to \u201cstop\u201d in line 7, which your "
                                "instruction didn't name."));
        QCOMPARE(RowEditCheck::question({change(Kind::dropped, "cardiology", ""), change(Kind::added, "", "x")},
                                        QStringLiteral("lines 2\u20134")),
                 QStringLiteral("The edit drops \u201ccardiology\u201d in lines 2\u20134, which your instruction "
                                "didn't name. It makes 1 more change of that kind."));
        QCOMPARE(RowEditCheck::question(
                     {change(Kind::added, "", "not"), change(Kind::added, "", "a"), change(Kind::added, "", "b")},
                     QStringLiteral("line 1")),
                 QStringLiteral("The edit adds \u201cnot\u201d in line 1, which your instruction didn't name. It "
                                "makes 2 more changes of that kind."));
        QCOMPARE(RowEditCheck::question({change(Kind::affirmed, "vomiting", "")}, QStringLiteral("line 3")),
                 QStringLiteral("The edit changes \u201cvomiting\u201d from negated to affirmed in line 3, which "
                                "your instruction didn't name."));
    }

    void spokenNumbers() {
        QCOMPARE(RowEditCheck::spokenNumberTokens(QStringLiteral("twenty-five, two")),
                 (QSet<QString>{"20", "5", "25", "2"}));
        QCOMPARE(RowEditCheck::numberTokens(QStringLiteral("1,000 and 2.5 and 7")),
                 (QSet<QString>{"1,000", "2.5", "7"}));
    }

    void paragraphs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("location");
        QTest::addColumn<TextRange>("paragraph");
        const QString lf = QStringLiteral("One.\nTwo two.\nThree.");
        QTest::newRow("line feed") << lf << 7 << find(lf, "Two two.");
        QTest::newRow("on its line end") << lf << 13 << find(lf, "Two two.");
        const QString crlf = QStringLiteral("One.\r\nTwo.");
        QTest::newRow("on the LF of CRLF") << crlf << 5 << find(crlf, "One.");
        QTest::newRow("after CRLF") << crlf << 6 << find(crlf, "Two.");
        const QString cr = QStringLiteral("One.\rTwo.");
        QTest::newRow("carriage return") << cr << 6 << find(cr, "Two.");
        const QString ps = QStringLiteral("One.\u2029Two.");
        QTest::newRow("paragraph separator") << ps << 1 << find(ps, "One.");
        QTest::newRow("clamped past the end") << lf << 99 << find(lf, "Three.");
        QTest::newRow("empty note") << QString() << 3 << TextRange{0, 0};
    }
    void paragraphs() {
        QFETCH(QString, text);
        QFETCH(int, location);
        QFETCH(TextRange, paragraph);
        QCOMPARE(PassageRanges::paragraphRange(text, location), paragraph);
    }

    // Lines as the editor wraps them: a line may start or end in the middle of a sentence.
    void passages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextRange>("lines");
        QTest::addColumn<TextRange>("passage");
        const QString note = QStringLiteral("History.\nShe started the tablets on Monday and has felt dizzy "
                                            "every morning since. No falls. Plan below.\nPlan: review.");
        const QString sentence =
            QStringLiteral("She started the tablets on Monday and has felt dizzy every morning since.");
        QTest::newRow("a wrapped line inside a sentence")
            << note << find(note, "tablets on Monday and has") << find(note, sentence);
        QTest::newRow("a line across two sentences")
            << note << find(note, "since. No") << TextRange{find(note, sentence).location, int(sentence.size()) + 10};
        QTest::newRow("across paragraphs")
            << note << find(note, "below.\nPlan")
            << TextRange{find(note, "Plan below.").location,
                         find(note, "Plan: review.").end() - find(note, "Plan below.").location};
    }
    void passages() {
        QFETCH(QString, text);
        QFETCH(TextRange, lines);
        QFETCH(TextRange, passage);
        QCOMPARE(PassageRanges::passageRange(text, lines), passage);
    }

    void passageReplacement_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("result");
        const QString note = QStringLiteral("First one.\nMiddle here. Second sentence.\nLast one.");
        QTest::newRow("an edit replaces the passage") << note << "Middle here."
                                                      << "Centre."
                                                      << "First one.\nCentre. Second sentence.\nLast one.";
        QTest::newRow("a whole middle paragraph takes its line end") << note << "Middle here. Second sentence."
                                                                     << ""
                                                                     << "First one.\nLast one.";
        QTest::newRow("the last paragraph takes the line end before it") << note << "Last one."
                                                                         << ""
                                                                         << "First one.\nMiddle here. Second sentence.";
        QTest::newRow("a sentence takes the space after it") << note << "Middle here."
                                                             << ""
                                                             << "First one.\nSecond sentence.\nLast one.";
        QTest::newRow("else the space before it") << note << "Second sentence."
                                                  << ""
                                                  << "First one.\nMiddle here.\nLast one.";
        QTest::newRow("the only paragraph") << QStringLiteral("Alone.") << "Alone."
                                            << ""
                                            << "";
    }
    void passageReplacement() {
        QFETCH(QString, text);
        QFETCH(QString, passage);
        QFETCH(QString, edited);
        QFETCH(QString, result);
        const auto [range, replacement] = PassageRanges::passageReplacement(text, find(text, passage), edited);
        QCOMPARE(QString(text).replace(range.location, range.length, replacement), result);
    }
};

QTEST_GUILESS_MAIN(TestRowEditCheck)
#include "TestRowEditCheck.moc"
