// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/**
 * The English words the application ships (resources/CommonWords.txt and ProperNouns.txt, made from SCOWL's
 * dictionaries by scripts/generate-english-words), to tell a proper noun from a common word. Words are looked
 * up lower-cased. The lists are read once, on first use, under a function-local static; any thread.
 */
namespace vantrel::EnglishWords {

/// Whether the dictionaries hold `lower` as a common word: "discussed", "rose", "smith".
bool isCommon(const QString& lower);
/// Whether they hold it as a proper noun (a name, a place, a day): "anna", "rose", "sydney".
bool isProperNoun(const QString& lower);

} // namespace vantrel::EnglishWords
