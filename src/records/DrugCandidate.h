// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/// A lexicon drug offered for a flagged mention, as the candidate ranking returns it (best first).
struct DrugCandidate {
    QString name;
    double score = 0;
    std::optional<QString> matchingStrength; ///< a strength written right after the mention that the drug comes in

    bool operator==(const DrugCandidate&) const = default;
};

} // namespace vantrel
