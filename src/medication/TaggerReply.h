// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugTaggerContext.h"
#include "records/TaggedDrugMention.h"

#include <QList>
#include <QString>

#include <optional>

/**
 * The reading of the medication tagger's reply. The model only proposes spans: a span must stand in the
 * transcript as a whole word (ignoring case), and fixed rules decide its status, whatever the model wrote
 * after the tab. Malformed lines are skipped. Pure; any thread.
 */
namespace vantrel::TaggerReply {

/// The mentions of `reply` in line order, one per key (the first line wins).
QList<TaggedDrugMention> parse(const QString& reply, const QString& transcript, const DrugTaggerContext& context);

/// A known name is `recognized`; a span the corrector maps is `corrected`; a span of at least 5 characters
/// that resembles a drug (0.5) or has a dose within 20 characters is `uncertain`; anything else is dropped.
std::optional<TaggedDrugMention> classify(const QString& span, const QString& key, const QString& transcript,
                                          const DrugTaggerContext& context);

/// A normalised mention without its trailing numbers and dose words ("metformin 500 mg bd" → "metformin").
QString stripTrailingDoseWords(const QString& key);

/// Whether a dose ("10 mg", "5 mL", not "5 ml/hour") stands within 20 characters of an occurrence of `span`.
bool hasDoseNearby(const QString& span, const QString& transcript);

} // namespace vantrel::TaggerReply
