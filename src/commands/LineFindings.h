// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/KnownDrugNames.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * A clinical text read into findings, for the line-edit check: each word that carries something of its own
 * (function words carry nothing), in canonical form. Another way of writing a term reads as the term ("SOB" as
 * "shortness of breath", "bd" as "twice daily"), an action word as its action ("ceased" as stop), a drug name
 * as its drug, a number in words or digits as its value ("two" and "2"). Each finding is negated or affirmed,
 * NegEx-style: a negation governs every finding of its clause after it (or before it, for one that follows
 * what it negates, "ruled out"), up to a scope-ending word ("but", "apart from") or the clause's end;
 * pseudo-negations ("no change") negate nothing. A side is bound to the finding it qualifies ("left knee"), a
 * number to the one it measures ("pressure 148/92"). One pass over the text. Pure.
 */
class LineFindings {
public:
    enum class Kind { word, action, drug, number, side };

    struct Finding {
        Kind kind = Kind::word;
        QString word;   ///< canonical: "chest", "action:stop", "drug:3", "#250", "#148/92", "left"
        QString anchor; ///< the words a side or number is bound to; empty for the others
        bool negated = false;
        qsizetype start = 0; ///< where it is written in the text (an abbreviation's whole span)
        qsizetype end = 0;
        qsizetype anchorStart = 0; ///< where its anchor is written, when it has one
        qsizetype anchorEnd = 0;
        QList<qsizetype> anchorStarts; ///< where each finding it is bound to starts
        /// What must match in another text for this finding to be kept there.
        QString key() const;
    };

    static QList<Finding> of(const QString& text, const KnownDrugNames& drugs);
    /// The canonical word of `lower` as a finding would hold it: a plural made singular.
    static QString stem(const QString& lower);
};

} // namespace vantrel
