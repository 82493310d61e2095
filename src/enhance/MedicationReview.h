// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DrugMentionFinding.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The medication checks of one on-device enhance, made over its dictation: the drug-name matches found there
 * give the advisory of the system prompt, and after the reply the dictation is cross-checked against the note.
 */
class MedicationReview {
public:
    virtual ~MedicationReview() = default;

    /// The advisory block for the system prompt; empty when the dictation holds no matched drug name.
    virtual QString guidanceBlock() const = 0;
    /// The findings of the dictation against `note` (before any letter assembly), with the reference snippets.
    virtual QList<DrugMentionFinding> crossCheck(const QString& note, const QStringList& snippets) const = 0;
};

} // namespace vantrel
