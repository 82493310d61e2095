// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DrugMentionFinding.h"
#include "records/TaggedDrugMention.h"

#include <QList>

namespace vantrel {

/// The medication cross-check of one note version; the session keeps one per version id.
struct MedicationCheckState {
    QList<DrugMentionFinding> findings;
    QList<TaggedDrugMention> tags;
    bool isTagging = false; ///< the tag pass for this version still runs

    bool operator==(const MedicationCheckState&) const = default;
};

} // namespace vantrel
