// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <set>

namespace vantrel {

/**
 * A note command that names lines of the note: "line 3 make it shorter", "rows two to four remove the
 * unclear". Lines are the editor's visual lines, counted from 1.
 */
struct RowCommand {
    std::set<int> rows;  ///< 1 to 60 line numbers when parsed
    QString instruction; ///< the command without its line reference; may be empty

    bool operator==(const RowCommand&) const = default;

    /// "line 3", or "lines 2–7" from the smallest to the largest line named.
    QString lineLabel() const;

    /**
     * The first line reference in `text` and the instruction without it. Nothing when there is none or it is
     * doubtful (row 0, a descending range, more than 60 rows), so the command then runs on the whole note.
     * Numbers are digits or English words up to ninety-nine; a list takes "-", "–", "—", "to", "through" and
     * "thru" for ranges and "and", "," and "&" between numbers; a single "line"/"row" takes only "-" and "–".
     */
    static std::optional<RowCommand> parse(const QString& text);
    /// The line numbers of a reference's number text ("2 to 4 and 7"); nothing when doubtful as above.
    static std::optional<std::set<int>> parseRows(const QString& text);
    /// One number token as digits ("+12", "-3") or words ("seven", "twenty-one", "forty"); nothing otherwise.
    static std::optional<int> numberValue(const QString& token);
};

} // namespace vantrel
