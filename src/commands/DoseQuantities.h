// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The doses of a clinical text and what goes with each, for the line-edit check. A dose is a number with its unit
 * ("500 mg", "2 puffs", "5 mg/kg"). Attached to it are the frequencies ("bd", "three times daily"), routes ("PO",
 * "IV") and durations ("for 5 days") of its clause (a line, sentence or ";" part): a term goes with the dose before
 * it, or with the first one after it when none comes before. Every way of writing a term counts as that term
 * ("bd" and "twice daily", "PO" and "orally"), so an edit that spells a term out keeps it. Pure.
 */
class DoseQuantities {
public:
    /**
     * What `edited` would drop or change of the doses in `sent`, as written in `sent`: a dose whose number is left
     * without its unit or with another ("500 mg"), and each attached term no longer attached to it ("three times
     * daily"). A dose whose number is gone is compared with a dose of a number new to the text (one the
     * instruction asked for); when there is none, the dose went as a whole and counts with its terms that are no
     * longer written, unless the instruction removes something it does not name ("stop the second drug", "delete
     * this line": RemovalRequest) or names the dose ("400 mg") or its drug (a word before it in its clause). A
     * change the instruction asks for is no loss: it names the term that goes, or the term that takes its place.
     * Both texts are read by one rule (a number of a sent dose written alone counts as a dose), so an unchanged
     * text loses nothing.
     */
    static QStringList lostInEdit(const QString& sent, const QString& edited, const QString& instruction);
};

} // namespace vantrel
