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
    const char* tag;
    QString instruction;
    QString sent;
    QString edited;
    std::optional<RowEditCheck::Rejection> rejection; ///< nothing: the edit applies
};

/// The drug names of the pairs, as a lexicon groups them.
inline QList<QStringList> lineEditDrugGroups() {
    return {{"metoprolol", "Toprol"}, {"metformin"},   {"ramipril"},  {"folic acid"}, {"aspirin"},
            {"amoxicillin"},          {"paracetamol"}, {"amlodipine"}};
}

inline RowEditCheck::Rejection lostMeaning(const QString& word, const QString& context) {
    return {RowEditCheck::Rejection::Kind::lostMeaning, {}, {}, word, context};
}
inline RowEditCheck::Rejection newMeaning(const QString& word, const QString& context) {
    return {RowEditCheck::Rejection::Kind::newMeaning, {}, {}, word, context};
}
inline RowEditCheck::Rejection lostQuantities(const QStringList& quantities) {
    return {RowEditCheck::Rejection::Kind::lostQuantity, {}, quantities, {}, {}};
}

/**
 * Edits that change what a line means (each refused, naming the word that would change) and controls that keep
 * it (each applied): sides, negations, allergy and resuscitation words, drug names, opposite prefixes, the order
 * of numbers, and removal words that govern something else.
 */
inline QList<LineEditPair> lineEditMeaningPairs() {
    const QString concise = QStringLiteral("make it more concise");
    const QString bp = QStringLiteral("Blood pressure 148/92; target below 130/80.");
    const QString twoDrugs = QStringLiteral("Aspirin 75 mg daily, folic acid 5 mg weekly.");
    const QString aceInhibitor = QStringLiteral("Aspirin 75 mg daily, ramipril 5 mg mane.");
    return {
        // Flips.
        {"side swapped", concise, "Left knee effusion, moderate, aspirated today.",
         "Right knee effusion, moderate, aspirated today.", lostMeaning("Left", "Left knee effusion")},
        {"hyphenated side swapped", concise, "Right-sided weakness since this morning.",
         "Left-sided weakness since this morning.", lostMeaning("Right", "Right-sided weakness")},
        {"side dropped", concise, "Left knee effusion, moderate.", "Knee effusion, moderate.",
         lostMeaning("Left", "Left knee effusion")},
        {"negation moved to the other finding", concise, "No chest pain at rest; denies shortness of breath.",
         "Chest pain at rest; no shortness of breath.", lostMeaning("No", "No chest pain")},
        {"negation dropped", concise, "No chest pain at rest; denies shortness of breath.",
         "Chest pain at rest; denies shortness of breath.", lostMeaning("No", "No chest pain")},
        {"allergy negated", concise, "Allergic to penicillin (rash).", "Not allergic to penicillin.",
         newMeaning("Not", "Not allergic to")},
        {"resuscitation order reversed", concise, "Not for resuscitation discussed with family.",
         "For resuscitation discussed with family.", lostMeaning("Not", "Not for resuscitation")},
        {"drug renamed by a spelling fix", "fix the spelling", "- Metoprolol 25 mg orally twice daily.",
         "- Metformin 25 mg orally twice daily.", lostMeaning("Metoprolol", "Metoprolol 25 mg")},
        {"opposite prefix", concise, "Reviewed for hypertension, on amlodipine.",
         "Reviewed for hypotension, on amlodipine.", lostMeaning("hypertension", "Reviewed for hypertension")},
        {"reading reversed", concise, bp, "Blood pressure 92/148; target below 130/80.",
         lostMeaning("148", "pressure 148/92")},
        {"readings swapped", concise, bp, "Blood pressure 130/80; target below 148/92.",
         lostMeaning("148", "pressure 148/92")},
        {"side added", concise, "Knee effusion, aspirated.", "Left knee effusion, aspirated.",
         newMeaning("Left", "Left knee effusion")},
        {"negation moved within a clause list", concise, "No fever, cough for three days.",
         "Fever, no cough for three days.", lostMeaning("No", "No fever")},
        {"side moved to another finding", concise, "Left knee effusion and hip pain.",
         "Knee effusion and left hip pain.", lostMeaning("Left", "Left knee effusion")},
        {"tachy into brady", concise, "Tachycardic at 110, settled.", "Bradycardic at 110, settled.",
         lostMeaning("Tachycardic", "Tachycardic at 110")},
        {"drug added", "tidy it", "Aspirin 75 mg daily.", "Aspirin 75 mg daily, metformin.",
         newMeaning("metformin", "metformin")},
        {"allergy dropped", "make it shorter", "Allergic to penicillin, rash in 2019.", "Rash to penicillin in 2019.",
         lostMeaning("Allergic", "Allergic to penicillin")},
        {"resuscitation order dropped", "make it shorter", "DNACPR in place; family aware.", "Family aware.",
         lostMeaning("DNACPR", "DNACPR in place")},
        {"negative for turned positive", concise, "Urine negative for nitrites.", "Urine positive for nitrites.",
         lostMeaning("negative", "negative for nitrites")},
        {"a negation in the instruction is no licence", "do not change anything else, just fix the spelling",
         "No chest pain.", "Chest pain.", lostMeaning("No", "No chest pain")},
        // Removal words that govern something else.
        {"remove the double spaces keeps a dose", "remove the double spaces", twoDrugs, "Aspirin 75 mg daily.",
         lostQuantities({"5 mg", "weekly"})},
        {"add a full stop keeps a dose", "add a full stop", "Aspirin 75 mg daily, ramipril 5 mg mane",
         "Aspirin 75 mg daily.", lostQuantities({"5 mg", "mane"})},

        // Controls.
        {"the asked dose", "change it to 250 mg", "- Amoxicillin 500 mg three times daily.",
         "- Amoxicillin 250 mg three times daily.", std::nullopt},
        {"a bulleted list", "make it a bulleted list", "Metformin 500 mg bd, ramipril 5 mg mane.",
         "- Metformin 500 mg bd\n- Ramipril 5 mg mane", std::nullopt},
        {"a bulleted list of negations", "make it a bulleted list", "No chest pain, no fever.",
         "- No chest pain\n- No fever", std::nullopt},
        {"a spelling fix of no meaning word", "fix the spelling", "No chst pain; left knee efusion.",
         "No chest pain; left knee effusion.", std::nullopt},
        {"the double spaces removed", "remove the double spaces", "Aspirin 75 mg  daily.", "Aspirin 75 mg daily.",
         std::nullopt},
        {"remove the folic acid", "remove the folic acid", twoDrugs, "Aspirin 75 mg daily.", std::nullopt},
        {"stop the ramipril", "stop the ramipril", aceInhibitor, "Aspirin 75 mg daily.", std::nullopt},
        {"stop the second drug", "stop the second drug", aceInhibitor, "Aspirin 75 mg daily.", std::nullopt},
        {"the side the instruction names", "change left to right", "Left knee effusion.", "Right knee effusion.",
         std::nullopt},
        {"the drug the instruction names", "change the metoprolol to metformin",
         "- Metoprolol 25 mg orally twice daily.", "- Metformin 25 mg orally twice daily.", std::nullopt},
        {"a finding the instruction affirms", "she has chest pain", "No chest pain.", "Chest pain.", std::nullopt},
        {"one negation for another", concise, "Denies chest pain at rest.", "No chest pain at rest.", std::nullopt},
        {"an order spelt out", "expand the abbreviations", "NFR, discussed with family.",
         "Not for resuscitation, discussed with family.", std::nullopt},
        {"allergies abbreviated", "make it shorter", "No known drug allergies.", "NKDA.", std::nullopt},
        {"the line deleted", "delete this line", "No chest pain; left knee effusion.", "", std::nullopt},
        {"the prefix the instruction asks for", "it should say hypotension", "Reviewed for hypertension.",
         "Reviewed for hypotension.", std::nullopt},
        {"readings kept in order", "expand", "BP 148/92; target below 130/80.",
         "Blood pressure 148/92; target below 130/80.", std::nullopt},
    };
}

} // namespace vantrel::test
