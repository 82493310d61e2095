// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Whether `text` holds words shaped like a person's name: a title followed by a capitalised word ("Dr Lee",
 * "Mrs. Ostrova"), two capitalised words in a row ("Anna Quellan"), a relation or carer followed by one
 * ("his wife Maria", "her son, Tom"), initials before a name ("A. Quellan", "A.B. Smith"), or one word that
 * reads as a name by the shipped word lists (EnglishWords, the drug lexicon and its clinical words): capitalised
 * and no word of English ("Quellan", "Zoë", wherever it stands in the sentence except at its start), a name
 * the dictionaries know ("Maria", "Smith" inside a sentence; "Anna" anywhere), or in capitals and neither a
 * word nor a known abbreviation ("QUELLAN", not "COPD" or "PLAN"). Letters are compared composed, so a
 * decomposed "Zoë" is the composed one. Names in lower case are not found. A cheap second opinion for when
 * the on-device check reports no person at all; places and clinic names look the same, so it asks, never
 * decides.
 */
bool holdsNameLikeWords(const QString& text);

} // namespace vantrel
