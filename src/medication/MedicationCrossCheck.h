// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugNameMatch.h"
#include "records/DrugMentionFinding.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The comparison of the drugs a clinician dictated with those a generated note names, drug group by drug
 * group: a drug in the note that nobody dictated (and no reference snippet names) is `invented`, a
 * dictated drug missing from the note is `dropped`. A corrector match of the dictation counts its
 * suggestion as dictated. Only whole words match. Pure; any thread.
 */
namespace vantrel::MedicationCrossCheck {

/// " " + the normal form of `text` + " ", the form whole-word searches run on.
QString padded(const QString& text);

/// Whether the normal form of `term` (not empty) occurs in `paddedText` as whole words.
bool containsTerm(const QString& paddedText, const QString& term);

/// The findings, at most one per group, in group order; none when the dictation or the note is blank.
QList<DrugMentionFinding> crossCheck(const QString& dictated, const QString& note, const QList<DrugNameMatch>& matches,
                                     const QStringList& references, const QList<QStringList>& groups);

} // namespace vantrel::MedicationCrossCheck
