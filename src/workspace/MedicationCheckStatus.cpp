// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MedicationCheckStatus.h"

#include "medication/MedicationHighlights.h"

#include <QStringList>

namespace vantrel {

// Gathers the issues in a fixed order, invented, dropped, then uncertain, and joins them into one
// line. Names are matched in the body regardless of case, so "Aspirin" is found in "aspirin 75
// mg".
std::optional<MedicationCheckStatus> MedicationCheckStatus::of(const MedicationCheckState& check, const QString& body) {
    QStringList issues;
    for (const DrugMentionFinding& finding : MedicationHighlights::inventedFindings(check.findings))
        if (body.contains(finding.name, Qt::CaseInsensitive))
            issues.append(finding.name + QStringLiteral(" not dictated"));
    // Not tested against the body, unlike the other two kinds: a dropped name is one the note
    // lacks.
    for (const DrugMentionFinding& finding : check.findings)
        if (finding.issue == DrugMentionIssue::dropped)
            issues.append(finding.name + QStringLiteral(" dropped"));
    for (const TaggedDrugMention& tag : MedicationHighlights::uncertainMentions(check.tags))
        if (body.contains(tag.span, Qt::CaseInsensitive))
            issues.append(QStringLiteral("\u201c") + tag.span + QStringLiteral("\u201d unresolved"));
    // Open issues take precedence over the progress text, while the flag still tells that tagging
    // runs.
    if (!issues.isEmpty())
        return MedicationCheckStatus{QStringLiteral("Medication check: ") + issues.join(QStringLiteral("  \u2022  ")),
                                     check.isTagging};
    if (check.isTagging)
        return MedicationCheckStatus{QStringLiteral("Checking medications\u2026"), true};
    return std::nullopt;
}

} // namespace vantrel
