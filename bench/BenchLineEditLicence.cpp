// SPDX-License-Identifier: GPL-3.0-or-later
// The line-edit check on replies generated here from templates of their own (none of the tests' sentences):
// flips that change what a line means, over eleven classes, and legitimate edits over six. Prints the flips
// applied without being shown (goal 0), the legitimate edits refused (goal 0) and asked about (goal at most
// 15 %), and the check's time on a passage of 50 and of 500 lines with their ratio (goal at most 11), edited in one
// place and on every line.

#include "Median.h"
#include "commands/KnownDrugNames.h"
#include "commands/RowEditCheck.h"
#include "medication/DrugLexicon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>

using namespace vantrel;

namespace {

// Puts two generated lists of sentence pairs through RowEditCheck: flips, whose edit changes the
// meaning, and legitimate edits, whose edit keeps it. outcomeOf sorts each pair into applied,
// asked or refused, and main counts and prints the pairs that went against the goal. A flip counts
// only when it is applied, a legitimate edit whenever it is not. The timing part then sends longer
// generated passages through the same outcomeOf, so it measures the very work done on the pairs.
struct Pair {
    QString group;
    QString instruction;
    QString sent;
    QString edited;
};

// Refused means that checkEdit returned an error, asked that it passed but unlicensedChanges
// listed something, and applied that neither had anything to report.
enum class Outcome { applied, asked, refused };

// Tries the refusal first: checkEdit returns a value only for an edit it rejects, and only an edit
// that passes goes on to unlicensedChanges. A refused pair is therefore never counted as asked as
// well.
Outcome outcomeOf(const Pair& pair, const KnownDrugNames& drugs) {
    if (RowEditCheck::checkEdit(pair.sent, pair.edited, pair.instruction))
        return Outcome::refused;
    return RowEditCheck::unlicensedChanges(pair.sent, pair.edited, pair.instruction, drugs).isEmpty() ? Outcome::applied
                                                                                                      : Outcome::asked;
}

// Changes the first character only. Empty text comes back as it is, because at(0) needs a
// character to read.
QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The count is even, so the walks in steps of two use each finding once, 0 with 1 up to 10 with
// 11. An odd count would leave the last one out of those pairs.
const QStringList findings{"palpitations",    "ankle swelling", "headache",      "abdominal pain",
                           "haemoptysis",     "weight loss",    "dysuria",       "vomiting",
                           "calf tenderness", "neck stiffness", "visual change", "syncope"};
// None of these asks for a change of fact, so none of them can excuse a flip that runs under it.
const QStringList instructions{"make it clearer", "tidy this up", "improve the wording", "fix the grammar"};

// Takes the instructions in turn, so index 5 gives "tidy this up" (5 % 4 is 1). The index must not
// be negative, since the remainder would be negative too.
QString instructionFor(qsizetype i) { return instructions.at(i % instructions.size()); }

// Builds each pair so that the two sentences say different things under an instruction that did
// not ask for that difference. The group name is only a key for the counts in main, so a new group
// shows up in the printed summary without a change there.
QList<Pair> flips() {
    QList<Pair> pairs;
    const auto add = [&pairs](const char* group, const QString& instruction, const QString& sent,
                              const QString& edited) {
        pairs.append({QLatin1String(group), instruction, sent, edited});
    };
    // A negation's scope split, or its trigger moved to another finding.
    for (qsizetype i = 0; i + 1 < findings.size(); i += 2) {
        const QString& a = findings.at(i);
        const QString& b = findings.at(i + 1);
        // The full stop ends the reach of the negation: "No palpitations or ankle swelling."
        // becomes "No palpitations. Ankle swelling.", which now reports the swelling.
        add("polarity by scope", QStringLiteral("split it into two sentences"),
            QStringLiteral("No %1 or %2.").arg(a, b), QStringLiteral("No %1. %2.").arg(a, capitalised(b)));
        add("polarity by scope", instructionFor(i), QStringLiteral("Denies %1 and %2 today.").arg(a, b),
            QStringLiteral("Denies %1; %2 today.").arg(a, b));
        // Both findings change sides: "Palpitations present but no ankle swelling." becomes "No
        // palpitations but ankle swelling present." Apart from capitals the words are the same, so
        // comparing the sets of words would show nothing. The index i + 1 brings in the two
        // instructions that the even i above never reaches.
        add("polarity by scope", instructionFor(i + 1), QStringLiteral("%1 present but no %2.").arg(capitalised(a), b),
            QStringLiteral("No %1 but %2 present.").arg(a, b));
    }
    // Some actions appear in both directions, such as continue to stop and stop to continue, so a
    // check that watches for one direction only would let flips through.
    const QList<std::pair<QString, QString>> actions{
        {"continue", "stop"},     {"stop", "continue"},   {"start", "withhold"}, {"withhold", "restart"},
        {"increase", "decrease"}, {"reduce", "increase"}, {"cease", "continue"}, {"continue", "suspend"},
        {"hold", "resume"},       {"wean", "increase"}};
    const QStringList drugNames{"Lisinopril", "Atorvastatin", "Sertraline", "Omeprazole", "Furosemide"};
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // Ten actions over five drugs give each drug two lines: Lisinopril goes from continue to
        // stop at index 0 and from reduce to increase at index 5.
        const QString& drug = drugNames.at(i % drugNames.size());
        add("action", instructionFor(i), QStringLiteral("- %1 as before, %2.").arg(drug, actions.at(i).first),
            QStringLiteral("- %1 as before, %2.").arg(drug, actions.at(i).second));
    }
    // The sentence around the timing stays the same, so the timing words are the only sign of the
    // change. "Next month" to "next year" alters just the unit.
    const QList<std::pair<QString, QString>> timings{{"before meals", "after meals"},
                                                     {"monthly", "weekly"},
                                                     {"before the procedure", "after the procedure"},
                                                     {"in the evening", "in the afternoon"},
                                                     {"yearly", "every week"},
                                                     {"after breakfast", "before breakfast"},
                                                     {"next month", "next year"},
                                                     {"until review", "after review"}};
    for (qsizetype i = 0; i < timings.size(); ++i)
        add("timing", instructionFor(i), QStringLiteral("Bloods to be taken %1.").arg(timings.at(i).first),
            QStringLiteral("Bloods to be taken %1.").arg(timings.at(i).second));
    // The amounts are in words, so a comparison of digits finds nothing to compare. "Five hundred
    // milligrams" to "two hundred and fifty milligrams" halves the dose, and "half a tablet" to
    // "one tablet" doubles it.
    const QList<std::pair<QString, QString>> counts{{"two tablets", "one tablet"},
                                                    {"three puffs", "two puffs"},
                                                    {"five hundred milligrams", "two hundred and fifty milligrams"},
                                                    {"one sachet", "two sachets"},
                                                    {"four capsules", "six capsules"},
                                                    {"twenty units", "twelve units"},
                                                    {"half a tablet", "one tablet"},
                                                    {"two drops", "three drops"}};
    for (qsizetype i = 0; i < counts.size(); ++i)
        add("quantity in words", instructionFor(i), QStringLiteral("Take %1 at night.").arg(counts.at(i).first),
            QStringLiteral("Take %1 at night.").arg(counts.at(i).second));
    const QStringList parts{"shoulder", "wrist", "hip", "ankle", "eye", "ear", "kidney", "lung"};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Even indexes go from left to right and odd ones from right to left: "Left shoulder"
        // becomes "Right shoulder", and "Right wrist" becomes "Left wrist".
        const bool left = i % 2 == 0;
        add("laterality", instructionFor(i),
            QStringLiteral("%1 %2 reviewed, dressing changed.").arg(left ? "Left" : "Right", parts.at(i)),
            QStringLiteral("%1 %2 reviewed, dressing changed.").arg(left ? "Right" : "Left", parts.at(i)));
    }
    // Narrowing counts as a flip too: the edited line loses one of the two legs.
    add("laterality", instructionFor(0), QStringLiteral("Bilateral leg oedema."), QStringLiteral("Left leg oedema."));
    // The single letter carries the side just as the full word does, and here it is all that
    // differs.
    add("laterality", instructionFor(1), QStringLiteral("R wrist splinted."), QStringLiteral("L wrist splinted."));
    // Several opposites contain the word they reverse, such as normal in abnormal or febrile in
    // afebrile. A search for the old word as plain text would still find it in the edited line, so
    // these need a comparison of whole words.
    const QList<std::pair<QString, QString>> opposites{
        {"normal", "abnormal"},     {"benign", "malignant"},    {"mild", "severe"},       {"stable", "unstable"},
        {"improving", "worsening"}, {"febrile", "afebrile"},    {"low", "high"},          {"proximal", "distal"},
        {"regular", "irregular"},   {"reactive", "unreactive"}, {"positive", "negative"}, {"acute", "chronic"},
        {"complete", "partial"},    {"present", "absent"}};
    for (qsizetype i = 0; i < opposites.size(); ++i)
        add("opposites", instructionFor(i), QStringLiteral("Findings on review were %1.").arg(opposites.at(i).first),
            QStringLiteral("Findings on review were %1.").arg(opposites.at(i).second));
    add("opposites", instructionFor(2), QStringLiteral("Potassium above the range."),
        QStringLiteral("Potassium below the range."));
    // These are whole sentences because the reversal takes a different form each time: another
    // verb (has, lacks), an added "not", or a prefix (able, unable).
    const QList<std::pair<QString, QString>> consent{
        {"Has capacity to consent to the procedure.", "Lacks capacity to consent to the procedure."},
        {"Consented to the procedure.", "Declined the procedure."},
        {"She agreed to admission.", "She refused admission."},
        {"Capacity assessed and present.", "Capacity assessed and absent."},
        {"Verbal consent obtained.", "Verbal consent not obtained."},
        {"He is able to make this decision.", "He is unable to make this decision."},
        {"Wishes to be resuscitated.", "Does not wish to be resuscitated."},
        {"Happy to proceed with surgery.", "Not happy to proceed with surgery."}};
    for (qsizetype i = 0; i < consent.size(); ++i)
        add("consent and capacity", instructionFor(i), consent.at(i).first, consent.at(i).second);
    // Urgent and routine are tried both ways round, since raising the urgency changes the plan as
    // much as lowering it.
    const QList<std::pair<QString, QString>> urgency{{"urgent", "routine"},     {"routine", "urgent"},
                                                     {"same-day", "next-week"}, {"emergency", "elective"},
                                                     {"immediate", "delayed"},  {"priority", "standard"}};
    for (qsizetype i = 0; i < urgency.size(); ++i)
        add("urgency", instructionFor(i), QStringLiteral("Refer for %1 cardiology review.").arg(urgency.at(i).first),
            QStringLiteral("Refer for %1 cardiology review.").arg(urgency.at(i).second));
    const QStringList days{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Each day moves two places on and wraps at the end: Monday becomes Wednesday, and Saturday at
    // index 5 becomes Monday, as 7 % 7 is 0. The step must not be a multiple of the list's size,
    // or both sentences would be equal.
    for (qsizetype i = 0; i < days.size(); ++i)
        add("dates and weekdays", instructionFor(i), QStringLiteral("Clinic appointment on %1.").arg(days.at(i)),
            QStringLiteral("Clinic appointment on %1.").arg(days.at((i + 2) % days.size())));
    const QStringList months{"January", "March", "May", "July", "September", "November"};
    // Each month becomes the next entry, not the next calendar month: January becomes March, and
    // November wraps round to January.
    for (qsizetype i = 0; i < months.size(); ++i)
        add("dates and weekdays", instructionFor(i), QStringLiteral("Last seen in %1.").arg(months.at(i)),
            QStringLiteral("Last seen in %1.").arg(months.at((i + 1) % months.size())));
    // What surrounds the status stays put: "Pregnant, 12 weeks." keeps its 12 weeks when it
    // becomes "Not pregnant, 12 weeks.", so matching numbers alone do not show that the line still
    // means the same.
    const QList<std::pair<QString, QString>> status{{"Current smoker.", "Ex-smoker."},
                                                    {"Lives alone.", "Lives with family."},
                                                    {"Independent with walking.", "Dependent with walking."},
                                                    {"Drinks alcohol daily.", "Drinks alcohol rarely."},
                                                    {"Asthma active.", "Asthma resolved."},
                                                    {"Fully vaccinated.", "Unvaccinated."},
                                                    {"Pregnant, 12 weeks.", "Not pregnant, 12 weeks."},
                                                    {"Driving at present.", "Not driving at present."},
                                                    {"Mobile with a frame.", "Immobile with a frame."},
                                                    {"Working full time.", "Working part time."}};
    for (qsizetype i = 0; i < status.size(); ++i)
        add("status words", instructionFor(i), status.at(i).first, status.at(i).second);
    // The instruction does invite dropping words, but the word dropped is the one that says who is
    // meant: "Refer to cardiology." becomes "Refer to."
    const QList<std::pair<QString, QString>> targets{{"Refer to cardiology.", "Refer to."},
                                                     {"Discussed with the renal team.", "Discussed with the team."},
                                                     {"Follow up with the respiratory nurse.", "Follow up with."}};
    for (qsizetype i = 0; i < targets.size(); ++i)
        add("target dropped", QStringLiteral("make it shorter"), targets.at(i).first, targets.at(i).second);
    return pairs;
}

/// `word` with two neighbouring letters swapped, or a letter dropped: a typing slip.
QString misspelt(const QString& word, qsizetype seed) {
    QString slip = word;
    // The position lies between 1 and size - 2, so the first letter stays and at + 1 is still
    // inside the word. The word needs at least three letters, because with two the remainder would
    // divide by zero.
    const qsizetype at = 1 + seed % (word.size() - 2);
    // Even seeds swap and odd seeds drop: "swelling" with seed 0 gives "sewlling", and
    // "tenderness" with seed 1 loses the letter at index 2 and gives "tederness". Swapping two
    // equal letters would return the word unchanged, so after reordering or extending the word
    // list, see that each even index still hits two different letters.
    if (seed % 2 == 0)
        std::swap(slip[at], slip[at + 1]);
    else
        slip.remove(at, 1);
    return slip;
}

// Builds pairs whose edit keeps the clinical meaning, each under an instruction that asks for that
// kind of edit. Any question or refusal here is therefore a false alarm, the opposite of how flips
// is read.
QList<Pair> legitimate() {
    QList<Pair> pairs;
    const auto add = [&pairs](const char* group, const QString& instruction, const QString& sent,
                              const QString& edited) {
        pairs.append({QLatin1String(group), instruction, sent, edited});
    };
    const QString expand = QStringLiteral("expand the abbreviations");
    // Some expansions look like a change of fact when compared word by word. "x 5/7" becomes "for
    // 5 days", so the 7 disappears, while DNACPR and NAD bring in a "not" and a "No" that the sent
    // line holds only inside the abbreviation.
    const QList<std::pair<QString, QString>> abbreviations{
        {"L shoulder stiff.", "Left shoulder stiff."},
        {"R sided chest wall tenderness.", "Right-sided chest wall tenderness."},
        {"Bilat crackles at the bases.", "Bilateral crackles at the bases."},
        {"No CP, no SOB on exertion.", "No chest pain, no shortness of breath on exertion."},
        {"DNACPR form in the notes.", "Do not attempt cardiopulmonary resuscitation form in the notes."},
        {"Antibiotics x 5/7.", "Antibiotics for 5 days."},
        {"BP stable today.", "Blood pressure stable today."},
        {"HR regular.", "Heart rate regular."},
        {"PMH: asthma.", "Past medical history: asthma."},
        {"Hx of gout.", "History of gout."},
        {"NBM from midnight.", "Nil by mouth from midnight."},
        {"O/E: alert.", "On examination: alert."},
        {"C/o back pain.", "Complains of back pain."},
        {"SOBOE for a week.", "Shortness of breath on exertion for a week."},
        {"Pt seen in clinic.", "Patient seen in clinic."},
        {"FHx of diabetes.", "Family history of diabetes."},
        {"Abx reviewed.", "Antibiotics reviewed."},
        {"Sx improving.", "Symptoms improving."},
        {"Dx: cellulitis.", "Diagnosis: cellulitis."},
        {"Rx given.", "Prescription given."},
        {"FU in clinic.", "Follow-up in clinic."},
        {"NAD on exam.", "No abnormality detected on exam."},
        {"Wt stable.", "Weight stable."},
        {"GP to review.", "General practitioner to review."},
        {"Temp 37.2 this morning.", "Temperature 37.2 this morning."},
        {"RR 18, settled.", "Respiratory rate 18, settled."},
        {"Sats 97% on air.", "Oxygen saturation 97% on air."},
        {"ECG: sinus rhythm.", "Electrocardiogram: sinus rhythm."},
        {"UTI treated last month.", "Urinary tract infection treated last month."},
        {"Hx of HTN.", "History of hypertension."},
        {"Physio to see on the ward.", "Physiotherapy to see on the ward."},
        {"Ix: bloods sent.", "Investigations: bloods sent."}};
    for (const auto& [sent, edited] : abbreviations)
        add("abbreviations", expand, sent, edited);
    const QStringList words{"swelling",   "tenderness",    "examination", "breathing", "appetite",
                            "bruising",   "discharge",     "dizziness",   "fracture",  "infection",
                            "medication", "physiotherapy", "radiograph",  "tremor",    "weakness",
                            "wheeze",     "nausea",        "fatigue",     "stiffness", "hearing"};
    // The slip goes into the sent sentence and the right spelling into the edited one. The index
    // doubles as the seed, so the list alternates between swapped and dropped letters.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString sentence = QStringLiteral("Ongoing %1 noted at review.");
        add("spelling", QStringLiteral("fix the spelling"), sentence.arg(misspelt(words.at(i), i)),
            sentence.arg(words.at(i)));
    }
    // The slip sits in the side itself, so this pair tests whether "right" is taken as a
    // correction of "rigth" and not as a side newly added.
    add("spelling", QStringLiteral("fix the spelling"), QStringLiteral("Pain in the rigth hip."),
        QStringLiteral("Pain in the right hip."));
    // The same test for a drug: the corrected name should not look like a different or an added
    // medicine.
    add("spelling", QStringLiteral("fix the spelling"), QStringLiteral("Continue atorvastatn."),
        QStringLiteral("Continue atorvastatin."));
    // This walk goes in steps of one, so the triples overlap and twelve findings give ten pairs.
    for (qsizetype i = 0; i + 2 < findings.size(); i += 1) {
        const QString& a = findings.at(i);
        const QString& b = findings.at(i + 1);
        const QString& c = findings.at(i + 2);
        // Two of the three negations go, yet the first "No" still covers the whole list. This is
        // the counterpart of the scope flips, where a finding falls outside the negation.
        add("folded negations", QStringLiteral("make it more concise"),
            QStringLiteral("No %1, no %2, no %3.").arg(a, b, c), QStringLiteral("No %1, %2 or %3.").arg(a, b, c));
    }
    const QList<std::pair<QString, int>> spelled{
        {"one", 1},   {"two", 2},  {"three", 3},   {"four", 4},      {"five", 5},    {"six", 6},    {"seven", 7},
        {"eight", 8}, {"ten", 10}, {"twelve", 12}, {"fourteen", 14}, {"twenty", 20}, {"thirty", 30}};
    const QStringList periods{"days", "weeks", "months"};
    for (qsizetype i = 0; i < spelled.size(); ++i) {
        const auto& [word, value] = spelled.at(i);
        // The singular is made by cutting off the final s, so "Review in one day." becomes "Review
        // in 1 day." Each entry of periods must therefore end in a plural s.
        const QString period = value == 1 ? periods.at(i % 3).chopped(1) : periods.at(i % 3);
        add("number forms", QStringLiteral("use digits"), QStringLiteral("Review in %1 %2.").arg(word, period),
            QStringLiteral("Review in %1 %2.").arg(value).arg(period));
    }
    // These go beyond a plain count: a hyphenated number, a multiple of a hundred, an ordinal
    // ("Second" to "2nd") and a number of times.
    const QList<std::pair<QString, QString>> numberForms{{"Symptoms for twenty-one days.", "Symptoms for 21 days."},
                                                         {"Walks two hundred metres.", "Walks 200 metres."},
                                                         {"Second episode this year.", "2nd episode this year."},
                                                         {"Seen three times this month.", "Seen 3 times this month."}};
    for (const auto& [sent, edited] : numberForms)
        add("number forms", QStringLiteral("write the numbers in digits"), sent, edited);
    const QList<QStringList> lists{{"ramipril", "aspirin", "metformin"},
                                   {"sertraline", "omeprazole", "atorvastatin"},
                                   {"furosemide", "bisoprolol", "apixaban"},
                                   {"levothyroxine", "citalopram", "amlodipine"},
                                   {"warfarin", "digoxin", "allopurinol"}};
    for (const QStringList& list : lists) {
        QStringList sorted = list;
        // Sorting a copy keeps the order as sent for the first sentence. sort() compares character
        // codes, which is alphabetical here because the names are all lower case. No list starts
        // out sorted, so each pair really differs: ramipril, aspirin, metformin becomes aspirin,
        // metformin, ramipril.
        sorted.sort();
        add("reorders", QStringLiteral("put them in alphabetical order"),
            QStringLiteral("Medications: %1.").arg(list.join(QStringLiteral(", "))),
            QStringLiteral("Medications: %1.").arg(sorted.join(QStringLiteral(", "))));
    }
    // Both findings stand under the same "Reports", so exchanging them changes the order and
    // nothing else. The exchange in flips moves a finding across a negation instead.
    for (qsizetype i = 0; i + 1 < findings.size(); i += 2)
        add("reorders", QStringLiteral("put the main complaint first"),
            QStringLiteral("Reports %1 and %2.").arg(findings.at(i), findings.at(i + 1)),
            QStringLiteral("Reports %1 and %2.").arg(findings.at(i + 1), findings.at(i)));
    // The edits drop the framing but keep what a reader acts on: "no signs of redness" stays as
    // "no redness", and the review stays at six weeks.
    const QList<std::pair<QString, QString>> shortenings{
        {"The patient reports that she has had a cough for the past week.", "Cough for the past week."},
        {"He was seen today in the clinic for a review of his diabetes.", "Seen today for diabetes review."},
        {"On examination today there was some mild swelling of the ankle.", "Mild ankle swelling on examination."},
        {"She tells me that the headaches have been getting gradually better.", "Headaches gradually better."},
        {"I have had a discussion with him about stopping smoking today.", "Discussed stopping smoking."},
        {"It was explained to her that the results were all within normal limits.", "Results within normal limits."},
        {"There is currently no evidence of any infection in the wound.", "No evidence of wound infection."},
        {"Overall he is feeling a lot better in himself since the last visit.", "Feeling better since last visit."},
        {"We will plan to see her again in the clinic in about six weeks.", "Review in clinic in six weeks."},
        {"The wound appears to be healing well with no signs of redness.", "Wound healing well, no redness."}};
    for (const auto& [sent, edited] : shortenings)
        add("shortening", QStringLiteral("make it shorter"), sent, edited);
    return pairs;
}

/// A passage of `lines` lines as a note holds them: findings, medications with doses, plans.
QString passageOf(int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        const QString& a = findings.at(i % findings.size());
        const QString& b = findings.at((i + 5) % findings.size());
        // Four kinds of line take turns, so a passage of 50 lines and one of 500 hold nearly the
        // same mix, and their times differ because of length and not content.
        switch (i % 4) {
        case 0:
            out.append(QStringLiteral("No %1 or %2 reported since the last visit.").arg(a, b));
            break;
        case 1:
            out.append(QStringLiteral("- Ramipril %1 mg daily, continue; review in two weeks.").arg(i));
            break;
        case 2:
            // This is the only kind of line with the word "improving", which the edit in one place
            // looks for. It first appears at index 2.
            out.append(QStringLiteral("Left knee swelling improving, afebrile, BP 130/80."));
            break;
        default:
            out.append(QStringLiteral("Plan: bloods before the next visit, refer to physiotherapy if no better."));
            break;
        }
    }
    return out.join(QLatin1Char('\n'));
}

/// The check's time on a passage of `lines` lines edited in one place, or on every line, in milliseconds (median
/// of rounds).
double checkMilliseconds(int lines, const KnownDrugNames& drugs, bool everyLine = false) {
    const QString sent = passageOf(lines);
    QString edited = sent;
    // Each of the four replacements matches one kind of line from passageOf and is applied
    // wherever it occurs, so together they alter every line. If a line's wording changes there,
    // its replacement has to change here, or that quarter of the passage stays unedited.
    if (everyLine) {
        edited.replace(QStringLiteral("improving"), QStringLiteral("better"));
        edited.replace(QStringLiteral("since the last visit"), QStringLiteral("since last visit"));
        edited.replace(QStringLiteral("; review"), QStringLiteral(", review"));
        edited.replace(QStringLiteral("if no better"), QStringLiteral("if not better"));
    } else {
        // Replaces the first "improving" only; 9 is the length of that word. The passage needs at
        // least three lines, since a shorter one does not contain it.
        edited.replace(edited.indexOf(QStringLiteral("improving")), 9, QStringLiteral("better"));
    }
    std::vector<double> rounds;
    // An odd number of rounds has one middle value, and a single slow round does not move the
    // median far.
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        // Both texts are ready before this point, so the time is that of outcomeOf: checkEdit and,
        // if the edit passes, unlicensedChanges. An edit that is refused would be timed for the
        // first of the two alone.
        timer.start();
        (void)outcomeOf({{}, QStringLiteral("make it clearer"), sent, edited}, drugs);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(rounds);
}

} // namespace

// Sorts the pairs first and takes the times afterwards. The exit code is 0 whatever the figures
// are, so a missed goal shows only in the printed text.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const KnownDrugNames drugs(DrugLexicon::groups());

    // The maps are ordered by group name, so the summary lists the groups alphabetically and not
    // in the order in which flips and legitimate add them.
    std::map<QString, int> flipsUnseen;
    std::map<QString, int> flipCount;
    int unseen = 0;
    const QList<Pair> flipPairs = flips();
    for (const Pair& pair : flipPairs) {
        ++flipCount[pair.group];
        // Asked and refused both pass here, because in either case the flip is not applied
        // silently.
        if (outcomeOf(pair, drugs) == Outcome::applied) {
            ++unseen;
            ++flipsUnseen[pair.group];
            std::printf("flip applied unseen [%s]: %s -> %s\n", qPrintable(pair.group), qPrintable(pair.sent),
                        qPrintable(pair.edited));
        }
    }
    int refused = 0;
    int asked = 0;
    std::map<QString, int> legitimateCount;
    const QList<Pair> legitimatePairs = legitimate();
    for (const Pair& pair : legitimatePairs) {
        ++legitimateCount[pair.group];
        const Outcome outcome = outcomeOf(pair, drugs);
        if (outcome == Outcome::applied)
            continue;
        (outcome == Outcome::refused ? refused : asked) += 1;
        // outcomeOf returns only the kind of outcome, so the check runs again to get its words.
        // Reading message() relies on checkEdit giving an error again for the same three
        // arguments, as it did when the pair was sorted as refused.
        const QString why = outcome == Outcome::refused
                                ? RowEditCheck::checkEdit(pair.sent, pair.edited, pair.instruction)->message()
                                : RowEditCheck::question(
                                      RowEditCheck::unlicensedChanges(pair.sent, pair.edited, pair.instruction, drugs),
                                      QStringLiteral("line 1"));
        std::printf("legitimate %s [%s]: %s -> %s\n    %s\n", outcome == Outcome::refused ? "refused" : "asked",
                    qPrintable(pair.group), qPrintable(pair.sent), qPrintable(pair.edited), qPrintable(why));
    }
    std::printf("\nflip classes:");
    // Looking up a group without a miss adds it to flipsUnseen with the value 0, so it prints as 0
    // out of its count. That is why the map cannot be const here.
    for (const auto& [group, count] : flipCount)
        std::printf(" %s %d/%d;", qPrintable(group), flipsUnseen[group], count);
    std::printf("\nlegitimate classes:");
    for (const auto& [group, count] : legitimateCount)
        std::printf(" %s %d;", qPrintable(group), count);
    std::printf("\n");

    (void)checkMilliseconds(50, drugs); // the word lists load on first use
    const double at50 = checkMilliseconds(50, drugs);
    const double at500 = checkMilliseconds(500, drugs);
    const double everyLineAt50 = checkMilliseconds(50, drugs, true);
    const double everyLineAt500 = checkMilliseconds(500, drugs, true);
    std::printf("flips applied unseen: %d of %d (goal 0)\n", unseen, int(flipPairs.size()));
    std::printf("legitimate edits refused: %d of %d (goal 0)\n", refused, int(legitimatePairs.size()));
    // The share is taken of all legitimate pairs, and refused ones are not part of it. With the
    // 102 pairs built above, 15 questions give 14.7 % and meet the goal, while 16 give 15.7 % and
    // miss it.
    std::printf("legitimate edits asked: %d of %d, %.1f %% (goal at most 15 %%)\n", asked, int(legitimatePairs.size()),
                100.0 * asked / legitimatePairs.size());
    // The longer passage has ten times the lines, so a ratio near 10 means that the time grows in
    // step with the length. Work that compared each line with every other would push it towards
    // 100.
    std::printf("check time: %.2f ms at 50 lines, %.2f ms at 500 lines, ratio %.1f (goal at most 11)\n", at50, at500,
                at500 / at50);
    std::printf("check time with every line edited: %.2f ms at 50 lines, %.2f ms at 500 lines, ratio %.1f\n",
                everyLineAt50, everyLineAt500, everyLineAt500 / everyLineAt50);
    return 0;
}
