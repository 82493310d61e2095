// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugEntry.h"
#include "records/DrugCandidate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The application's drug names: the lexicon shipped with it ("DrugLexicon.json"), the clinician's own list
 * ("drug-lexicon.json" in the application-support folder) and the stop words of the corrector
 * ("DrugStopwords.txt"), with the ranking of lexicon drugs as candidates for a doubtful mention.
 *
 * Each table is read on first use, once, under the one-time initialisation of a function-local static
 * (other threads wait), and never changes afterwards; so every function may run on any thread. A shipped
 * file that is missing or cannot be decoded leaves its table empty and is logged once. Of the clinician's
 * list every name that reads is used; a list that does not read whole is first copied aside beside it
 * ("drug-lexicon.json.unreadable", ".unreadable.2", … one copy per different content), and readUserList()
 * says so in words for the clinician. The copy is private to the clinician (0600), whatever the list it
 * copies, which may be a link to a file elsewhere. Only a trusted regular file (RegularFile) of at most
 * maxUserListBytes is read: a pipe in its place would block, and a larger list is refused, not read or copied.
 */
namespace vantrel::DrugLexicon {

/// The largest clinician's list that is read: far above any real one (100,000 names are about 3 MB).
inline constexpr qint64 maxUserListBytes = 16 * 1024 * 1024;

/// Lists of names that denote one drug each: the entry's name, then its aliases, then its brands.
using Groups = QList<QStringList>;

/// The shipped entries: "drugs", then "specialty".
const QList<DrugEntry>& entries();
/// One group per shipped entry, in entry order.
const Groups& groups();
/// Every name of every shipped group, in order.
const QStringList& allNames();
/// The shipped entries and one name-only entry per name the clinician's list added, as it was at first use.
const QList<DrugEntry>& entriesWithUserAdditions();
/// The corrector's stop words.
const QSet<QString>& stopWords();

/// The shipped groups and one group per new name of the clinician's list, read afresh at every call.
Groups groupsWithUserAdditions();

/// What reading the clinician's list gave.
struct UserListRead {
    Groups groups;                  ///< as groupsWithUserAdditions()
    std::optional<QString> problem; ///< what the clinician is told when the list did not read whole
};
/// groupsWithUserAdditions(), saying what went wrong.
UserListRead readUserList();

/// One group per entry.
Groups groupsOf(const QList<DrugEntry>& entries);
/**
 * `groups` followed by a one-name group for each of `userNames` (trimmed) that is not empty and whose
 * lower-cased form is not yet a name of `groups` or of an earlier user name.
 */
Groups withUserNames(const Groups& groups, const QStringList& userNames);
/// `entries` followed by a name-only entry for every name of `groups` whose lower-cased form the entries lack.
QList<DrugEntry> entriesWithNamesOf(const QList<DrugEntry>& entries, const Groups& groups);

/**
 * The entries most like `mention`, best first, at most `limit`: each scores the combined similarity of its
 * best name, plus 0.2 when the strength written at the start of `context` is one of its strengths; entries
 * scoring 0 are left out; equal scores in the order of their lower-cased names.
 */
/// The order of ranked candidates: higher score first, equal scores by their lower-cased names (code points).
bool rankedBefore(const DrugCandidate& a, const DrugCandidate& b);

QList<DrugCandidate> candidates(const QString& mention, const std::optional<QString>& context, int limit,
                                const QList<DrugEntry>& entries);

} // namespace vantrel::DrugLexicon
