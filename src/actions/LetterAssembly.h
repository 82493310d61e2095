// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/ClinicianProfile.h"
#include "records/CorrespondenceRecipient.h"
#include "records/PatientIdentity.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * The finished letter around a model's `body`, every part but the body from stored data, paragraphs one blank
 * line apart: the date ("5 March 2026", Australian English whatever the machine's language), the addressee
 * (name, then the practice on its own line when there is one), the salutation, the "RE: " line for a patient
 * with a name, the trimmed body (always, even when empty), "Yours sincerely,", the signature block when the
 * profile has a name, and "cc: " with the non-blank copy entries trimmed and joined by "; ".
 *
 * Pure and deterministic: the same arguments give the same letter, so what is filed as the version body can be
 * computed again by anyone holding them.
 */
QString assembleLetter(const QString& body, const CorrespondenceRecipient& recipient,
                       const std::optional<PatientIdentity>& patient, const QStringList& cc,
                       const ClinicianProfile& profile, const QDate& date);

/// The letter's date line: `date` as "d MMMM yyyy" in Australian English.
QString letterDate(const QDate& date);

} // namespace vantrel
