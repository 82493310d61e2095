// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/RowEditCheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::test {

/// One line edit as a model may send it back, and what the check must answer.
struct LineEditPair {
    // Points at a string literal, so a copied pair keeps a valid tag after its list is gone.
    const char* tag;
    // Decides the outcome as much as the texts do: turning metoprolol into metformin is asked
    // about under "fix the spelling" and applied under "change the metoprolol to metformin", with
    // the same two lines.
    QString instruction;
    // The line before the edit, character for character: one control depends on the two spaces in
    // "75 mg  daily".
    QString sent;
    // Need not be one line: the list controls split it with \n, and the deleted line is an empty
    // string.
    QString edited;
    QString question; ///< what the clinician is asked, on "line 1"; empty: applied without asking
    // The default lets a row stop after its question. An empty question alone doesn't mean
    // "applied", since the two refused rows leave it empty too, so this has to be looked at as
    // well.
    std::optional<RowEditCheck::Rejection> rejection = std::nullopt; ///< refused, whatever the question
};

/// The drug names of the pairs, as a lexicon groups them.
inline QList<QStringList> lineEditDrugGroups() {
    // An inner list holds names that count as one drug: metoprolol and Toprol are together,
    // metformin is apart, so going from metoprolol to metformin is a change of drug. The drugs
    // given with a dose in the pairs below are all listed here.
    return {{"metoprolol", "Toprol"}, {"metformin"},   {"ramipril"},  {"folic acid"}, {"aspirin"},
            {"amoxicillin"},          {"paracetamol"}, {"amlodipine"}};
}

/// The question about the first of the changes: "The edit " + `what` + " in line 1, which …".
inline QString asked(const char* what, int more = 0) {
    QString question = QStringLiteral("The edit ") + QString::fromUtf8(what) +
                       QStringLiteral(" in line 1, which your instruction didn't name.");
    // `more` counts the changes beyond the one `what` names, so 0 adds nothing. The dropped DNACPR
    // passes 3 and ends with "It makes 3 more changes of that kind.", four changes in all; 1 needs
    // its own singular sentence.
    if (more == 1)
        question += QStringLiteral(" It makes 1 more change of that kind.");
    else if (more > 1)
        question += QStringLiteral(" It makes %1 more changes of that kind.").arg(more);
    return question;
}
// The refusal for a dose the edit would lose. The rows give the quantities in the order the sent
// line has them, amount before frequency: "folic acid 5 mg weekly" gives "5 mg", then "weekly".
inline RowEditCheck::Rejection lostQuantities(const QStringList& quantities) {
    return {RowEditCheck::Rejection::Kind::lostQuantity, {}, quantities};
}

/**
 * Edits that change what a line means (each asked about, naming the word that would change) and controls that
 * keep it (each applied): sides, negations, allergy and resuscitation words, drug names, opposite prefixes, the
 * order of numbers, and removal words that govern something else (a dose they would drop is refused).
 */
inline QList<LineEditPair> lineEditMeaningPairs() {
    // Names no side, finding, drug or number, so it can't account for a change of meaning. The one
    // control that uses it swaps "Denies" for "No", which leaves the finding negated.
    const QString concise = QStringLiteral("make it more concise");
    // Both rows built on this keep the same four numbers, so only their order tells the edit from
    // the original. One turns 148/92 into 92/148; the other exchanges the two readings, and its
    // question names the first and counts the second as 1 more.
    const QString bp = QStringLiteral("Blood pressure 148/92; target below 130/80.");
    // Sent by two rows with the same edited line, which loses the folic acid. "remove the double
    // spaces" must be refused and "remove the folic acid" applied, so the word "remove" alone
    // can't decide.
    const QString twoDrugs = QStringLiteral("Aspirin 75 mg daily, folic acid 5 mg weekly.");
    // For the two controls that stop ramipril, once by its name and once by its place as "the
    // second drug". The "add a full stop" row loses the same drug without being told to, and is
    // refused.
    const QString aceInhibitor = QStringLiteral("Aspirin 75 mg daily, ramipril 5 mg mane.");
    // Words quoted in a question keep the case of the line they come from: "fever" is quoted as in
    // "No fever", though the edited line opens with "Fever". Removed or altered words come from
    // the sent line, added ones such as "metformin" from the edited line.
    return {
        // Flips.
        {"side swapped", concise, "Left knee effusion, moderate, aspirated today.",
         "Right knee effusion, moderate, aspirated today.",
         asked("changes \u201cLeft knee\u201d to \u201cRight knee\u201d")},
        {"hyphenated side swapped", concise, "Right-sided weakness since this morning.",
         "Left-sided weakness since this morning.", asked("changes \u201cRight-sided\u201d to \u201cLeft-sided\u201d")},
        {"side dropped", concise, "Left knee effusion, moderate.", "Knee effusion, moderate.",
         asked("drops \u201cLeft\u201d")},
        {"negation moved to the other finding", concise, "No chest pain at rest; denies shortness of breath.",
         "Chest pain at rest; no shortness of breath.",
         asked("changes \u201cchest pain at rest\u201d from negated to affirmed")},
        {"negation dropped", concise, "No chest pain at rest; denies shortness of breath.",
         "Chest pain at rest; denies shortness of breath.",
         asked("changes \u201cchest pain at rest\u201d from negated to affirmed")},
        {"allergy negated", concise, "Allergic to penicillin (rash).", "Not allergic to penicillin.",
         asked("changes \u201cAllergic to penicillin\u201d from affirmed to negated", 1)},
        {"resuscitation order reversed", concise, "Not for resuscitation discussed with family.",
         "For resuscitation discussed with family.",
         asked("changes \u201cNot for resuscitation discussed with family\u201d from negated to affirmed")},
        {"drug renamed by a spelling fix", "fix the spelling", "- Metoprolol 25 mg orally twice daily.",
         "- Metformin 25 mg orally twice daily.", asked("changes \u201cMetoprolol\u201d to \u201cMetformin\u201d")},
        {"opposite prefix", concise, "Reviewed for hypertension, on amlodipine.",
         "Reviewed for hypotension, on amlodipine.",
         asked("changes \u201chypertension\u201d to \u201chypotension\u201d")},
        {"reading reversed", concise, bp, "Blood pressure 92/148; target below 130/80.",
         asked("changes \u201cBlood pressure 148/92\u201d to \u201cBlood pressure 92/148\u201d")},
        {"readings swapped", concise, bp, "Blood pressure 130/80; target below 148/92.",
         asked("changes \u201cBlood pressure 148/92\u201d to \u201cBlood pressure 130/80\u201d", 1)},
        {"side added", concise, "Knee effusion, aspirated.", "Left knee effusion, aspirated.",
         asked("adds \u201cLeft\u201d")},
        {"negation moved within a clause list", concise, "No fever, cough for three days.",
         "Fever, no cough for three days.", asked("changes \u201cfever\u201d from negated to affirmed")},
        {"side moved to another finding", concise, "Left knee effusion and hip pain.",
         "Knee effusion and left hip pain.", asked("changes \u201cLeft knee\u201d to \u201cleft hip\u201d")},
        {"tachy into brady", concise, "Tachycardic at 110, settled.", "Bradycardic at 110, settled.",
         asked("changes \u201cTachycardic\u201d to \u201cBradycardic\u201d")},
        {"drug added", "tidy it", "Aspirin 75 mg daily.", "Aspirin 75 mg daily, metformin.",
         asked("adds \u201cmetformin\u201d")},
        {"allergy dropped", "make it shorter", "Allergic to penicillin, rash in 2019.", "Rash to penicillin in 2019.",
         asked("drops \u201cAllergic\u201d", 1)},
        {"resuscitation order dropped", "make it shorter", "DNACPR in place; family aware.", "Family aware.",
         asked("drops \u201cDNACPR\u201d", 3)},
        {"negative for turned positive", concise, "Urine negative for nitrites.", "Urine positive for nitrites.",
         asked("adds \u201cpositive\u201d", 1)},
        {"a negation in the instruction is no licence", "do not change anything else, just fix the spelling",
         "No chest pain.", "Chest pain.", asked("changes \u201cchest pain\u201d from negated to affirmed")},
        // Removal words that govern something else.
        {"remove the double spaces keeps a dose",
         "remove the double spaces",
         twoDrugs,
         "Aspirin 75 mg daily.",
         {},
         lostQuantities({"5 mg", "weekly"})},
        {"add a full stop keeps a dose",
         "add a full stop",
         "Aspirin 75 mg daily, ramipril 5 mg mane",
         "Aspirin 75 mg daily.",
         {},
         lostQuantities({"5 mg", "mane"})},

        // Controls.
        {"the asked dose",
         "change it to 250 mg",
         "- Amoxicillin 500 mg three times daily.",
         "- Amoxicillin 250 mg three times daily.",
         {}},
        {"a bulleted list",
         "make it a bulleted list",
         "Metformin 500 mg bd, ramipril 5 mg mane.",
         "- Metformin 500 mg bd\n- Ramipril 5 mg mane",
         {}},
        {"a bulleted list of negations",
         "make it a bulleted list",
         "No chest pain, no fever.",
         "- No chest pain\n- No fever",
         {}},
        {"a spelling fix of no meaning word",
         "fix the spelling",
         "No chst pain; left knee efusion.",
         "No chest pain; left knee effusion.",
         {}},
        {"the double spaces removed", "remove the double spaces", "Aspirin 75 mg  daily.", "Aspirin 75 mg daily.", {}},
        {"remove the folic acid", "remove the folic acid", twoDrugs, "Aspirin 75 mg daily.", {}},
        {"stop the ramipril", "stop the ramipril", aceInhibitor, "Aspirin 75 mg daily.", {}},
        {"stop the second drug", "stop the second drug", aceInhibitor, "Aspirin 75 mg daily.", {}},
        {"the side the instruction names", "change left to right", "Left knee effusion.", "Right knee effusion.", {}},
        {"the drug the instruction names",
         "change the metoprolol to metformin",
         "- Metoprolol 25 mg orally twice daily.",
         "- Metformin 25 mg orally twice daily.",
         {}},
        {"a finding the instruction affirms", "she has chest pain", "No chest pain.", "Chest pain.", {}},
        {"one negation for another", concise, "Denies chest pain at rest.", "No chest pain at rest.", {}},
        {"an order spelt out",
         "expand the abbreviations",
         "NFR, discussed with family.",
         "Not for resuscitation, discussed with family.",
         {}},
        {"allergies abbreviated", "make it shorter", "No known drug allergies.", "NKDA.", {}},
        {"the line deleted", "delete this line", "No chest pain; left knee effusion.", "", {}},
        {"the prefix the instruction asks for",
         "it should say hypotension",
         "Reviewed for hypertension.",
         "Reviewed for hypotension.",
         {}},
        {"readings kept in order",
         "expand",
         "BP 148/92; target below 130/80.",
         "Blood pressure 148/92; target below 130/80.",
         {}},
    };
}

} // namespace vantrel::test
