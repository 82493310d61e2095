// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/KnownDrugNames.h"

#include <QString>

#include <optional>

namespace vantrel {

/**
 * The words of a line that carry its meaning beside its doses, for the line-edit check: negations ("no", "not",
 * "denies", "without", "negative for"…, each with the word it governs), sides ("left", "right", "bilateral", with
 * the word they govern), allergy and resuscitation words, the drug names the caller knows, and the order of its
 * numbers. An edit keeps each of them in its place (the same ones, in the same order, governing the same words)
 * and adds none, and changes no word into its opposite by a medical prefix ("hypertension" into "hypotension"),
 * unless the instruction names it or the one that takes its place. Both texts are read by the same rules, so an
 * unchanged edit keeps everything. Pure.
 */
class MeaningWords {
public:
    struct Change {
        bool added = false; ///< a word new to the edit, as the edit writes it; else one of the sent text
        QString word;       ///< as written
        QString context;    ///< the phrase it stands in, as written ("No chest pain")
        bool operator==(const Change&) const = default;
    };

    /// The first word `edited` would drop, move, change or add, or nothing when it keeps them all.
    static std::optional<Change> changedInEdit(const QString& sent, const QString& edited, const QString& instruction,
                                               const KnownDrugNames& drugs);
};

} // namespace vantrel
