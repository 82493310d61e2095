// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EvidenceSearchResult.h"

#include <QString>

#include <optional>

namespace vantrel {

/**
 * Reads the research service's answer: an optional leading line, then a numbered markdown list of papers,
 * each a line "[n] [title](url) (details)" followed by lines of abstract. Lines end at a line feed, with a
 * carriage return before it dropped. The parse never fails: an answer without paper lines gives no papers,
 * and the raw text is always kept so that a view can show it instead. Pure functions, any thread.
 */
class EvidenceAnswerParser {
public:
    /// The parts of a paper's parenthesised details.
    struct Details {
        QString authors;
        std::optional<qint64> year;
        std::optional<qint64> citationCount;
        QString journal;

        bool operator==(const Details&) const = default;
    };

    /// The answer `text` to `query`; papers in line order with their numbers as written.
    static EvidenceSearchResult parse(const QString& query, const QString& text);

    /**
     * Splits the details at their commas around the first "<count> citation(s)" piece: the piece before it is
     * the year when it is a whole number, the ones before that the authors, the ones after it the journal.
     * Without such a piece, or with it first, the whole text is the authors. A count written with thousands
     * separators ("1,234 citations") is one number.
     */
    static Details parseDetails(const QString& details);
};

} // namespace vantrel
