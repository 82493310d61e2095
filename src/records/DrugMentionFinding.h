// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// Why a drug mention was flagged by the cross-check of dictation and note.
enum class DrugMentionIssue {
    invented, ///< in the note, not dictated
    dropped,  ///< dictated, not in the note
};

/// One finding of the medication cross-check.
struct DrugMentionFinding {
    QString name; ///< the drug name the finding is about
    DrugMentionIssue issue = DrugMentionIssue::invented;
    QString detail; ///< the sentence shown to the clinician

    bool operator==(const DrugMentionFinding&) const = default;
};

} // namespace vantrel
