// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EvidenceSearchResult.h"

#include <QString>

namespace vantrel {

/// The literature search of one detected request. A request without a state has had no search.
struct EvidenceSearchState {
    enum class Kind { searching, results, failed };

    Kind kind = Kind::searching;
    EvidenceSearchResult result; ///< for results
    QString message;             ///< for failed: what the clinician is shown

    static EvidenceSearchState searching() { return {}; }
    static EvidenceSearchState results(EvidenceSearchResult result) { return {Kind::results, std::move(result), {}}; }
    static EvidenceSearchState failed(QString message) { return {Kind::failed, {}, std::move(message)}; }

    /// Same kind with equal payloads.
    bool operator==(const EvidenceSearchState&) const = default;
};

} // namespace vantrel
