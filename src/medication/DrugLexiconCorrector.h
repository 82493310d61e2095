// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugNameCandidates.h"
#include "medication/DrugNameMatch.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * Finds drug names that speech recognition garbled: slides windows of one to three words over the
 * normalised text, compares each with the lexicon names by spelling and by sound, and keeps the best
 * non-overlapping windows whose match is good (at least 0.65) and clearly better (by 0.05) than any other
 * drug. A window holding a correctly spelled lexicon name is left alone. An index of the names
 * (DrugNameCandidates) leaves out those that cannot matter to a window, with the same matches as scoring all.
 *
 * Immutable once built; every member is safe on any thread.
 */
class DrugLexiconCorrector {
public:
    /// One suggestible name.
    struct LexiconEntry {
        int group = 0;    ///< index of its group: names of one drug share it
        QString display;  ///< as written in the group
        QString norm;     ///< normal form
        QString phonetic; ///< phonetic key of `norm`
    };

    /// From name groups (one per drug); words in `stopWords` never count as content words.
    DrugLexiconCorrector(const QList<QStringList>& groups, QSet<QString> stopWords);

    /// The application's corrector: the lexicon's groups with the clinician's names and the shipped stop
    /// words, built on first use and kept for the life of the process.
    static const DrugLexiconCorrector& shared();

    /// The names that may be suggested: those whose normal form is longer than 4 characters.
    const QList<LexiconEntry>& lexicon() const { return m_lexicon; }
    /// The normal forms of all names.
    const QSet<QString>& exactNames() const { return m_exactNames; }

    /// The corrections of `text`, best score first; each pair of observed words and suggestion once.
    QList<DrugNameMatch> findMatches(const QString& text) const;
    /// The correction of one window of normalised words, if it qualifies.
    std::optional<DrugNameMatch> bestMatch(const QString& window) const;
    /// How closely a normalised span resembles the nearest lexicon name; 0 when it has no content word.
    double bestSimilarity(const QString& span) const;

private:
    bool isContentWord(const QString& word) const;
    /// bestMatch() of a window whose every word is known to be no lexicon name, and one a content word.
    std::optional<DrugNameMatch> scoredMatch(QStringView window) const;

    QSet<QString> m_stopWords;
    QSet<QString> m_exactNames;
    QStringList m_namesOfSeveralWords; ///< those of m_exactNames with a space, sorted
    QList<LexiconEntry> m_lexicon;
    DrugNameCandidates m_candidates; ///< over m_lexicon, in its order
};

} // namespace vantrel
