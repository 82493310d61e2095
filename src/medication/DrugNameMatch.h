// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// One likely misheard drug name that the corrector found in a text.
struct DrugNameMatch {
    QString observed;   ///< the matched words of the normalised text, joined by single spaces
    QString suggestion; ///< the lexicon name as the lexicon writes it
    double score = 0;   ///< combined similarity of `observed` and the suggestion, at least 0.65

    bool operator==(const DrugNameMatch&) const = default;
};

} // namespace vantrel
