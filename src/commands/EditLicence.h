// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/KnownDrugNames.h"
#include "editor/TextRange.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * What a line edit changes that nothing licenses. Both texts are read into findings (LineFindings) and
 * compared; a change passes when the instruction names the old or the new word, when the new word is a
 * spelling fix of the old (a small edit distance to a dictionary or drug word, the old one being neither) or
 * another form of it ("discussion", "discussed"), when the findings are only reordered or written another way
 * (an abbreviation, a number in words), or when the instruction asks to remove something and the edit only
 * drops. Opposites ("normal", "abnormal"; "hypertension", "hypotension") never pass as a spelling. Both texts
 * are read by the same rules, so an unchanged edit changes nothing. Linear in the texts. Pure.
 */
class EditLicence {
public:
    struct Change {
        enum class Kind { replaced, dropped, added, negated, affirmed };
        Kind kind = Kind::replaced;
        QString before;         ///< as the sent text writes it (replaced, dropped, negated, affirmed)
        QString after;          ///< as the edit writes it (replaced, added)
        TextRange inEdit{0, 0}; ///< where the edit writes what changed; empty for a drop
        bool operator==(const Change&) const = default;
    };

    /// The unlicensed changes, in the order the edit makes them.
    static QList<Change> unlicensed(const QString& sent, const QString& edited, const QString& instruction,
                                    const KnownDrugNames& drugs);
};

} // namespace vantrel
