// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * Literal search for several needles at once, where an earlier needle claims its stretch of text first and
 * a later one never matches inside it. The privacy pre-pass redacts, corrects and restores with it, and the
 * transcript pane marks identifiers with it. Positions are UTF-16 code units.
 *
 * One pass over the text finds every needle (a keyword automaton), so the time grows with the text, the
 * needles and the occurrences found, not with their product.
 */
namespace vantrel::literals {

struct Occurrence {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype needle = 0; ///< index into the needles searched for

    bool operator==(const Occurrence&) const = default;
};

struct ClaimOptions {
    /// Only occurrences with no letter or digit right before or after them, where the needle itself begins
    /// or ends with one.
    bool wholeWords = false;
    /// Stretches no occurrence may overlap.
    QList<Occurrence> reserved;
    /// Letters match in any case (simple case folding, one code unit for one).
    bool anyCase = false;
    /// A run of white space in a needle matches any run of white space (line breaks included) in the text.
    bool anySpacing = false;
};

/// Every occurrence of every non-empty needle that overlaps no earlier claim, sorted by start. Touching
/// occurrences both count.
QList<Occurrence> claim(const QString& text, const QStringList& needlesInPrecedence, const ClaimOptions& options = {});

/// For each needle, whether it has an occurrence in `text` on its own, as claim() of that needle alone would
/// find one: one pass for all the needles. Empty needles never occur.
QList<bool> occurring(const QString& text, const QStringList& needles, const ClaimOptions& options = {});

/// For each needle, its first occurrence in `text` on its own (`length` 0 when it has none): one pass for all
/// the needles, as occurring() makes.
QList<Occurrence> firstOccurrences(const QString& text, const QStringList& needles, const ClaimOptions& options = {});

/// `text` with each occurrence replaced by `replacements[occurrence.needle]`; the occurrences must not overlap.
QString splice(const QString& text, const QList<Occurrence>& occurrences, const QStringList& replacements);

/// The indices 0…n-1 ordered by the length of `texts[i]`, longest first, equal lengths in their order.
QList<qsizetype> longestFirst(const QStringList& texts);

} // namespace vantrel::literals
