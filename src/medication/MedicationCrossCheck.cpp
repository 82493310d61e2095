// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationCrossCheck.h"

#include "medication/DrugNames.h"

#include <algorithm>

namespace vantrel::MedicationCrossCheck {

namespace {

// Compares two texts by searching both for each drug group's names. The dictation, the note and
// the joined references are each normalised and padded once, then every group is tested against
// those three strings. Any name of a group stands for the whole group, so dictating one name and
// writing another of the same group gives no finding. Corrector matches add a further source of
// evidence: they tie a misheard word to the group that holds its suggestion.
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Picks by group order, not by position in the text, and returns the name as the group spells it,
// so findings show that spelling and not the normal form.
std::optional<QString> firstOccurring(const QStringList& group, const QString& paddedText) {
    const auto found =
        std::find_if(group.cbegin(), group.cend(), [&](const QString& name) { return containsTerm(paddedText, name); });
    return found == group.cend() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace

QString padded(const QString& text) { return QLatin1Char(' ') + DrugNames::normalize(text) + QLatin1Char(' '); }

// The spaces on both sides make the match whole-word: " metformin " is found in " start metformin
// today " but not in " start metformins today ". The padding of the text lets its first and last
// words match too.
bool containsTerm(const QString& paddedText, const QString& term) {
    const QString norm = DrugNames::normalize(term);
    // An empty normal form would turn the search string into two bare spaces, so it is rejected
    // before the search.
    return !norm.isEmpty() && paddedText.contains(QLatin1Char(' ') + norm + QLatin1Char(' '));
}

QList<DrugMentionFinding> crossCheck(const QString& dictated, const QString& note, const QList<DrugNameMatch>& matches,
                                     const QStringList& references, const QList<QStringList>& groups) {
    if (dictated.trimmed().isEmpty() || note.trimmed().isEmpty())
        return {};
    const QString paddedDictation = padded(dictated);
    const QString paddedNote = padded(note);
    QStringList usedReferences;
    for (const QString& reference : references) {
        if (!reference.trimmed().isEmpty())
            usedReferences.append(reference);
    }
    const QString paddedReferences = padded(usedReferences.join(QLatin1Char('\n')));

    QList<DrugMentionFinding> findings;
    for (const QStringList& group : groups) {
        const std::optional<QString> noteName = firstOccurring(group, paddedNote);
        const std::optional<QString> dictatedName = firstOccurring(group, paddedDictation);
        const bool inReferences = firstOccurring(group, paddedReferences).has_value();
        // Takes the first match whose suggestion equals a name of this group in normal form. The
        // whole names are compared, so a suggestion that merely contains a group name does not
        // count.
        const auto correction = std::find_if(matches.cbegin(), matches.cend(), [&](const DrugNameMatch& match) {
            const QString suggestion = DrugNames::normalize(match.suggestion);
            return std::any_of(group.cbegin(), group.cend(),
                               [&](const QString& name) { return DrugNames::normalize(name) == suggestion; });
        });
        const bool corrected = correction != matches.cend();

        if (noteName) {
            // References can only excuse a name in the note. They play no part in the branches
            // below, so a drug found in references alone is never reported as dropped.
            if (!dictatedName && !inReferences && !corrected)
                findings.append({*noteName, DrugMentionIssue::invented,
                                 quoted(*noteName) + QStringLiteral(" appears in the note but was not dictated.")});
        } else if (corrected) {
            // A note that keeps the misheard wording still carries the mention, so it gives no
            // finding. With "metaformin" heard for "metformin" and neither in the note, the
            // finding names "metformin" and its detail quotes "metaformin".
            if (!containsTerm(paddedNote, correction->observed))
                findings.append({correction->suggestion, DrugMentionIssue::dropped,
                                 quoted(correction->observed) + QStringLiteral(" was dictated (likely ") +
                                     correction->suggestion + QStringLiteral(") but is missing from the note.")});
        } else if (dictatedName) {
            findings.append({*dictatedName, DrugMentionIssue::dropped,
                             quoted(*dictatedName) + QStringLiteral(" was dictated but does not appear in the note.")});
        }
    }
    return findings;
}

} // namespace vantrel::MedicationCrossCheck
