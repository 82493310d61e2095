// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The words of `text` shaped like a person's name, as it writes them (spacing folded), distinct, in text
 * order; a name of several words is one item ("Anna Quellan"). Shaped like a name: the capitalised word after a title
 * ("Dr Lee"), a relation or carer ("his wife Maria", "her son, Tom") or initials ("A. Quellan"); two capitalised words
 * side by side, one of which the dictionaries know as a name or not at all, also across one line break when neither is
 * a common word ("Saul Marlow", "Aroha\nKowalski"); and one word that reads as a name by the shipped word lists
 * (EnglishWords, the drug lexicon, ClinicalVocabulary): capitalised and no word of English
 * ("Quellan", "Zoë", wherever it stands), a name the dictionaries know ("Anna" anywhere; "Maria", "Smith"
 * inside a sentence), or in capitals and neither a word nor a known abbreviation ("QUELLAN", not "COPD").
 *
 * Never a name: a word of the note's vocabulary, wherever it stands (abbreviations and scores, clinical words
 * and terms, drugs and brands, places, services and hospitals, and their phrases: "CT KUB", "PHQ-9",
 * "Royal Melbourne Hospital", "Eliquis"), an eponym before a medical word ("Hashimoto's thyroiditis", "a
 * Holter monitor"), a word with digits, and a common word that is capitalised because it opens a sentence,
 * which is judged on its own ("Continue Eliquis"). Letters are compared composed, so a decomposed "Zoë" is
 * the composed one. Names in lower case are not found.
 *
 * A cheap second opinion for when the on-device check reports no person at all; a name that is also a word of
 * the vocabulary ("Hamilton" is not: "Wellington" is) passes it, so it asks, never decides.
 */
QStringList nameLikeWords(const QString& text);

/// Whether `text` holds any of nameLikeWords().
bool holdsNameLikeWords(const QString& text);

} // namespace vantrel
