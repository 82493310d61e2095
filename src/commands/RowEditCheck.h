// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/EditLicence.h"
#include "commands/KnownDrugNames.h"
#include "editor/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * The local checks around a line edit: whether an instruction only removes "[unclear]" markers (done without
 * a model), whether a model's edited passage may replace the passage it was sent, and what it changes that
 * the clinician is to see first. Pure functions.
 */
class RowEditCheck {
public:
    /// Why an edited passage was refused; message() is the sentence shown to the clinician.
    struct Rejection {
        enum class Kind { tooLong, newNumber, lostQuantity };
        Kind kind = Kind::tooLong;
        QString number;         ///< the new number as written (newNumber only)
        QStringList quantities; ///< what the edit would drop or change, as written (lostQuantity only)

        QString message() const;
        /// For the debug log: "tooLong", "newNumber(\"100\")" or "lostQuantity(\"500 mg\", \"bd\")".
        QString name() const;
        bool operator==(const Rejection&) const = default;
    };

    /**
     * Nothing when `edited` may replace `sent`. Refused when it has more than twice the characters of `sent`
     * plus 120, holds a number (as written, "5" and "5.0" differ) that is neither in `sent` (in digits or words,
     * "two" for "2") nor in the instruction (in digits, or in number words as spokenNumberTokens() reads them),
     * or drops a dose of `sent` or changes what goes with one (its unit, frequency, route or duration:
     * DoseQuantities) where the instruction did not ask for it.
     */
    static std::optional<Rejection> checkEdit(const QString& sent, const QString& edited, const QString& instruction);

    /**
     * What an edit that checkEdit() lets through changes without licence (EditLicence): shown to the clinician
     * before it is applied. Empty for an unchanged edit.
     */
    static QList<EditLicence::Change> unlicensedChanges(const QString& sent, const QString& edited,
                                                        const QString& instruction,
                                                        const KnownDrugNames& drugs = KnownDrugNames());
    /// The question for `changes` (not empty) on the lines `label` names: "The edit changes “continue” to
    /// “stop” in line 7, which your instruction didn't name."
    static QString question(const QList<EditLicence::Change>& changes, const QString& label);

    /// Every "12", "2.5" or "1,000" written in digits.
    static QSet<QString> numberTokens(const QString& text);
    /// The values of number words and of neighbouring pairs of them, in digits: "twenty-five" gives 20, 5, 25.
    static QSet<QString> spokenNumberTokens(const QString& text);

    /// True for "remove the unclear", "please take out all the [unclear] markers": a removal verb, then only
    /// "unclear" among the words that are not filler.
    static bool isUnclearRemoval(const QString& instruction);
    /// Each "[unclear]" (any case) inside `range` of `text`, with one space or tab before it when there is one.
    static QList<TextRange> unclearMarkerRanges(const QString& text, TextRange range);
};

} // namespace vantrel
