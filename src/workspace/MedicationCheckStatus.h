// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/MedicationCheckState.h"

#include <QString>

#include <optional>

namespace vantrel {

/**
 * The note card's medication line for a version: what of its check is still open in its body, or that the
 * tagger is still looking. An issue leaves the line once its name is gone from the body.
 */
struct MedicationCheckStatus {
    QString text;
    bool isTagging = false; ///< the tag pass still runs: a spinner instead of the pill

    /// "Medication check: " and the open issues (invented names still in `body`, every dropped one,
    /// uncertain spans still in `body`); else "Checking medications…" while tagging; else nothing.
    static std::optional<MedicationCheckStatus> of(const MedicationCheckState& check, const QString& body);

    bool operator==(const MedicationCheckStatus&) const = default;
};

} // namespace vantrel
