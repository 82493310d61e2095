// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/LetterAssembly.h"

#include <QLocale>

namespace vantrel {

namespace {

// Builds a letter as a list of paragraphs and joins them at the end, so an optional part that is
// absent leaves no stray blank lines. Blank names and copy entries count as absent.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

QString letterDate(const QDate& date) {
    // Both the format and the locale are fixed, so the month name does not follow the system
    // language.
    return QLocale(QLocale::English, QLocale::Australia).toString(date, QStringLiteral("d MMMM yyyy"));
}

QString assembleLetter(const QString& body, const CorrespondenceRecipient& recipient,
                       const std::optional<PatientIdentity>& patient, const QStringList& cc,
                       const ClinicianProfile& profile, const QDate& date) {
    QStringList paragraphs{letterDate(date)};
    const bool hasPractice = recipient.practice && !recipient.practice->isEmpty();
    // A single line break keeps name and practice within one paragraph.
    paragraphs.append(hasPractice ? recipient.name + QLatin1Char('\n') + *recipient.practice : recipient.name);
    paragraphs.append(recipient.salutation());
    if (patient && !isBlank(patient->name))
        paragraphs.append(patient->displayLine());
    paragraphs.append(body.trimmed());
    paragraphs.append(QStringLiteral("Yours sincerely,"));
    if (!isBlank(profile.name))
        paragraphs.append(profile.signatureBlock());
    QStringList copies;
    for (const QString& entry : cc) {
        if (!isBlank(entry))
            copies.append(entry.trimmed());
    }
    // Tested after filtering, so a list of blank entries gives no bare "cc: " line.
    if (!copies.isEmpty())
        paragraphs.append(QStringLiteral("cc: ") + copies.join(QStringLiteral("; ")));
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace vantrel
