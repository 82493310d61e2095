// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationGuidance.h"

#include <QStringList>

namespace vantrel {

// Builds a prompt section by collecting its lines in a list and joining them with line feeds. The
// instructions come first, then the garbles in the order of `matches`, then the end marker that
// closes the section.
QString medicationGuidanceBlock(const QList<DrugNameMatch>& matches) {
    if (matches.isEmpty())
        return {};
    // The empty first entry becomes the leading line feed once the list is joined, which separates
    // the block from text placed before it.
    QStringList lines{
        QString(),
        QStringLiteral("Medication spelling guidance \u2014 internal instruction for you only."),
        QStringLiteral("Do NOT copy this section, a heading or a \"transcription errors\" note into the document,"),
        QStringLiteral("nor present these as a list to the reader. Speech recognition may have garbled these"),
        QStringLiteral("medication names. Where the surrounding clinical context clearly supports it, silently"),
        QStringLiteral("use the corrected spelling in the note; otherwise keep the dictated wording exactly and"),
        QStringLiteral("append \"[unclear]\" after it. These fix drug NAMES only \u2014 never change any dose,"),
        QStringLiteral("strength, frequency or route. Garbles:"),
    };
    for (const DrugNameMatch& match : matches)
        lines.append(QStringLiteral("- \"") + match.observed + QStringLiteral("\" -> ") + match.suggestion);
    lines.append(QStringLiteral("(End of internal guidance \u2014 none of the above may appear in the document.)"));
    // Joining puts separators only between entries, so the line feed after the closing line is
    // added here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace vantrel
