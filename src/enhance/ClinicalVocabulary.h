// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/**
 * The capitalised words of clinical notes that name no person, for the name-like check: the medical terms the
 * application ships (resources/MedicalWords.txt, MedicalAbbreviations.txt, MedicalProperTerms.txt and
 * MedicalEponyms.txt, made by scripts/generate-clinical-words) and its own table of abbreviations and scores, eponyms,
 * health services, hospitals and places of Australia and New Zealand (resources/ClinicalVocabulary.txt). Words are
 * looked up lower-cased. Read once, on first use; any thread.
 */
namespace vantrel::ClinicalVocabulary {

/// A medical term written in lower case: "troponin", "thyroiditis", "monitor".
bool isMedicalWord(const QString& lower);
/// An abbreviation or a score: "dexa", "phq", "adl".
bool isAbbreviation(const QString& lower);
/// One word of the table that names a place, a service or a hospital: "melbourne", "centrelink", "westmead".
bool isPlaceOrService(const QString& lower);
/// A capitalised term of the medical terms that is no person's name (a trade name, a test): "xarelto".
bool isProperTerm(const QString& lower);
/// An eponym, a person's name too, that is the term only before a medical word: "barrett", "holter", "lewy".
bool isEponym(const QString& lower);

/// `text` with each phrase of several words the table holds ("Royal Melbourne Hospital", "the Austin",
/// "Glasgow Coma Scale", "New Zealand") written in lower case, in any case and spacing, as whole words; the
/// length and every other character stay.
QString withPhrasesLowered(const QString& text);

} // namespace vantrel::ClinicalVocabulary
