// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <algorithm>
#include <optional>

/**
 * The comparisons every medication feature makes between drug names. Pure functions, safe on any thread.
 */
namespace vantrel::DrugNames {

/// Lower-cased (full Unicode mapping), every run of characters outside a–z and 0–9 turned into one space,
/// trimmed. Accented letters count as separators.
QString normalize(const QString& text);

/// A key that sounds-alike spellings share ("metformin" and "met formin" give "mtfrmn"); takes a normal form.
QString phoneticKey(QStringView normalForm);

/// Levenshtein distance over user-perceived characters; canonically equivalent characters are equal.
int levenshteinDistance(const QString& a, const QString& b);

/**
 * The same distance when it is at most `limit`, else any value above `limit` (the work stops early).
 * For normal forms, which are plain ASCII; other text takes the full path and the exact distance.
 */
int boundedDistance(QStringView a, QStringView b, int limit);

/// Number of user-perceived characters.
int characterCount(const QString& text);

/// 1 − distance ÷ the longer length; 1 for two empty texts.
double nameSimilarity(const QString& a, const QString& b);

/// max(s, 0.5 s + 0.5 p) of spelling similarity s and phonetic-key similarity p of two normal forms.
double combinedSimilarity(const QString& normalA, const QString& normalB);
/// The combination of a spelling and a phonetic similarity combinedSimilarity() makes; it never falls below
/// the spelling similarity and grows with either.
inline double combined(double spelling, double phonetic) { return std::max(spelling, 0.5 * spelling + 0.5 * phonetic); }

/// The strength written at the very start of `text` (after spaces and , . : ; ( ) [ ] -), as number, one
/// space and the canonical unit: ": 500mg twice daily" gives "500 mg", "10 IU" gives "10 units".
std::optional<QString> leadingStrength(const std::optional<QString>& text);

} // namespace vantrel::DrugNames
