// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
 * a model), and whether a model's edited passage may replace the passage it was sent. Pure functions.
 */
class RowEditCheck {
public:
    /// Why an edited passage was refused; message() is the sentence shown to the clinician.
    struct Rejection {
        enum class Kind { tooLong, newNumber, lostQuantity, lostMeaning, newMeaning };
        Kind kind = Kind::tooLong;
        QString number;         ///< the new number as written (newNumber only)
        QStringList quantities; ///< what the edit would drop or change, as written (lostQuantity only)
        QString word;           ///< the word dropped, moved or changed, or the one added (lostMeaning, newMeaning)
        QString context;        ///< the phrase `word` stands in, as written (lostMeaning, newMeaning)

        QString message() const;
        /// For the debug log: "tooLong", "newNumber(\"100\")", "lostQuantity(\"500 mg\", \"bd\")",
        /// "lostMeaning(\"No\" in \"No chest pain\")" or "newMeaning(\"Not\" in \"Not allergic\")".
        QString name() const;
        bool operator==(const Rejection&) const = default;
    };

    /**
     * Nothing when `edited` may replace `sent`. Refused when it has more than twice the characters of `sent`
     * plus 120, holds a number (as written, "5" and "5.0" differ) that is neither in `sent` nor in the
     * instruction, in digits or words, or drops a dose of `sent` or changes what goes with one (its unit,
     * frequency, route or duration: DoseQuantities) where the instruction did not ask for it, or drops, moves,
     * changes or adds a word that carries meaning (a negation, a side, an allergy or resuscitation word, one of
     * `drugs`, a number's place, a word turned into its opposite by its prefix: MeaningWords).
     */
    static std::optional<Rejection> checkEdit(const QString& sent, const QString& edited, const QString& instruction,
                                              const KnownDrugNames& drugs = KnownDrugNames());

    /// Every "12", "2.5" or "1,000" written in digits.
    static QSet<QString> numberTokens(const QString& text);
    /// The pattern of one number of numberTokens().
    static QString numberPattern();
    /// The values of number words and of neighbouring pairs of them, in digits: "twenty-five" gives 20, 5, 25.
    static QSet<QString> spokenNumberTokens(const QString& text);

    /// True for "remove the unclear", "please take out all the [unclear] markers": a removal verb, then only
    /// "unclear" among the words that are not filler.
    static bool isUnclearRemoval(const QString& instruction);
    /// Each "[unclear]" (any case) inside `range` of `text`, with one space or tab before it when there is one.
    static QList<TextRange> unclearMarkerRanges(const QString& text, TextRange range);
};

} // namespace vantrel
