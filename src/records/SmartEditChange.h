// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/// One rewrite a rule made in a note; the lines of a receipt.
struct SmartEditChange {
    QString removed;             ///< exactly the text the match covered; empty for the blank-line collapse
    QString inserted;            ///< what took its place; empty for a deletion
    std::optional<QString> note; ///< shown instead of the two texts; only the blank-line collapse sets it

    bool operator==(const SmartEditChange&) const = default;

    /// The note, else the trimmed removed text and, when something was inserted, " → " and the trimmed insert.
    QString summary() const;
};

size_t qHash(const SmartEditChange& change, size_t seed = 0);

} // namespace vantrel
