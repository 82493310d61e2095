// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugEntry.h"
#include "records/DrugCandidate.h"
#include "records/MedicationCheckState.h"
#include "records/MedicationHighlight.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * What of a medication check deserves the clinician's attention in a note, and the drugs offered in place
 * of a highlighted phrase. Pure; computed again whenever the editor shows a version or opens its menu.
 */
namespace vantrel::MedicationHighlights {

/// The mentions the tagger could not recognise, in order.
QList<TaggedDrugMention> uncertainMentions(const QList<TaggedDrugMention>& tags);
/// The drugs the note names without their having been dictated, in order.
QList<DrugMentionFinding> inventedFindings(const QList<DrugMentionFinding>& findings);

/// The phrases under which a mention may stand in a note: the trimmed span, and the span without a
/// leading article or possessive ("the metaformin" → "metaformin").
QStringList mentionVariants(const QString& span);

/// The highlights of `text` (uncertain mentions first, each phrase once ignoring case), longest phrase first.
QList<MedicationHighlight> highlights(const QList<TaggedDrugMention>& tags, const QList<DrugMentionFinding>& findings,
                                      const QString& text);

/// At most `limit` characters that follow the first case-insensitive occurrence of `phrase` in `text`.
std::optional<QString> textAfterMention(const QString& phrase, const QString& text, int limit);

/**
 * Candidates for an invented drug: ranked against each uncertain span (or `rankSpan` itself when there
 * is none), merged one per drug name keeping the best score, never `rankSpan` itself; at most 5.
 */
QList<DrugCandidate> inventedCandidates(const QString& rankSpan, const QStringList& uncertainSpans,
                                        const std::optional<QString>& context, const QList<DrugEntry>& entries);

/// The pick menu's candidates for `highlight` of a version with `check` and `body`, from `entries`.
QList<DrugCandidate> candidatesForHighlight(const MedicationHighlight& highlight, const MedicationCheckState& check,
                                            const QString& body, const QList<DrugEntry>& entries);

} // namespace vantrel::MedicationHighlights
