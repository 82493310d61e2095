// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexicon.h"

#include "core/Log.h"
#include "core/RegularFile.h"
#include "medication/DrugLexiconFormat.h"
#include "medication/DrugNames.h"
#include "medication/MedicationResources.h"
#include "resources/AppIconLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <algorithm>

// Builds the shipped names into tables on first use, joins the clinician's names to them, and
// ranks entries against a mention. The tables form a chain: entries() decodes the resource,
// groups() is made from it and allNames() from groups(), so an empty lexicon leaves all three
// empty. readUserList() opens the clinician's file at each call and appends its names to groups();
// entriesWithUserAdditions() turns that result back into entries and keeps it. candidates() uses
// none of these tables itself: the caller passes the entries to rank.
VANTREL_LOG_CATEGORY(lcDrugLexicon, "DrugLexicon")

namespace vantrel::DrugLexicon {

namespace {

/// A shipped resource's bytes; a missing or unreadable file is logged, since it means a broken install.
std::optional<QByteArray> readShipped(const QString& name, const QString& extension) {
    const std::optional<QString> path = MedicationResources::find(name, extension);
    if (!path) {
        qCWarning(lcDrugLexicon) << "The shipped resource" << name + QLatin1Char('.') + extension
                                 << "was not found: medication names cannot be checked against it";
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDrugLexicon) << "The shipped resource" << *path << "cannot be read:" << file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// A missing file, an undecodable one and one without drugs all give an empty list, so callers
// cannot tell them apart; only the log does.
QList<DrugEntry> loadEntries() {
    const std::optional<QByteArray> bytes = readShipped(QStringLiteral("DrugLexicon"), QStringLiteral("json"));
    if (!bytes)
        return {};
    std::optional<QList<DrugEntry>> decoded = DrugLexiconFormat::decodeLexicon(*bytes);
    if (!decoded) {
        qCWarning(lcDrugLexicon) << "The shipped drug lexicon is not a valid lexicon file: it is ignored";
        return {};
    }
    if (decoded->isEmpty())
        qCWarning(lcDrugLexicon) << "The shipped drug lexicon holds no drugs";
    return *decoded;
}

/// Copies a list that did not read whole beside it, once per different content; the copy's path, or none
/// when none could be made.
std::optional<QString> keepAside(const QString& path, const QByteArray& bytes) {
    // Held through both search and write: otherwise two threads meeting the same bad list could
    // pick the same free name or each make a copy.
    static QMutex mutex; // lists are read on any thread
    const QMutexLocker lock(&mutex);
    const QString base = path + QStringLiteral(".unreadable");
    QString aside = base;
    // Walks the names in use until one holds these bytes or is free. If ".unreadable" holds other
    // bytes, ".unreadable.2" is tried next, then ".unreadable.3".
    for (int copy = 2; QFileInfo::exists(aside); ++copy) {
        if (RegularFile::read(aside, maxUserListBytes).bytes == bytes)
            return aside;
        aside = base + QLatin1Char('.') + QString::number(copy);
    }
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves no
    // partial copy under this name.
    QSaveFile file(aside);
    // Private before a byte is in it: a new file would take the umask's permissions, often readable by all.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return aside;
}

// Lower-casing is the only folding done here, so names that differ in accents or spacing stay
// distinct. Look-ups in the set must lower-case their name first.
QSet<QString> loweredNames(const Groups& groups) {
    QSet<QString> known;
    for (const QStringList& group : groups) {
        for (const QString& name : group)
            known.insert(name.toLower());
    }
    return known;
}

} // namespace

const QList<DrugEntry>& entries() {
    static const QList<DrugEntry> table = loadEntries();
    return table;
}

const Groups& groups() {
    static const Groups table = groupsOf(entries());
    return table;
}

const QStringList& allNames() {
    static const QStringList table = [] {
        QStringList names;
        for (const QStringList& group : groups())
            names += group;
        return names;
    }();
    return table;
}

const QList<DrugEntry>& entriesWithUserAdditions() {
    // Later edits of the clinician's list show in groupsWithUserAdditions() but not here, so the
    // two can differ while the process runs.
    static const QList<DrugEntry> table = entriesWithNamesOf(entries(), groupsWithUserAdditions());
    return table;
}

const QSet<QString>& stopWords() {
    static const QSet<QString> table = [] {
        const std::optional<QByteArray> bytes = readShipped(QStringLiteral("DrugStopwords"), QStringLiteral("txt"));
        return bytes ? DrugLexiconFormat::decodeStopWords(QString::fromUtf8(*bytes)) : QSet<QString>{};
    }();
    return table;
}

// Drops the problem text; a caller that has to tell the clinician must use readUserList().
Groups groupsWithUserAdditions() { return readUserList().groups; }

UserListRead readUserList() {
    const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
    const RegularFile::Contents file = RegularFile::read(path, maxUserListBytes);
    // Having no list is the normal case, so it reports no problem.
    if (!file.exists)
        return {groups(), std::nullopt};
    if (file.readError) {
        qCWarning(lcDrugLexicon) << "The clinician's drug list cannot be read:" << *file.readError;
        return {groups(),
                QStringLiteral("Your drug list (%1) could not be read: %2. Drug names are checked against the "
                               "built-in list only.")
                    .arg(path, *file.readError)};
    }
    const DrugLexiconFormat::UserList list = DrugLexiconFormat::decodeUserList(file.bytes);
    // Merged before completeness is looked at: one bad element does not cost the clinician the
    // names that did read.
    UserListRead read{withUserNames(groups(), list.names), std::nullopt};
    if (!list.complete) {
        const std::optional<QString> aside = keepAside(path, file.bytes);
        qCWarning(lcDrugLexicon) << "The clinician's drug list did not read whole; kept aside:" << aside.has_value();
        read.problem = QStringLiteral("Some entries of your drug list (%1) could not be read. Drug names are "
                                      "checked against the %2 names that could; the file as it was is %3.")
                           .arg(path)
                           .arg(list.names.size())
                           .arg(aside ? QStringLiteral("kept as ") + *aside
                                      : QStringLiteral("left as it is, since no copy could be made"));
    }
    return read;
}

// Group i belongs to entry i. An entry without aliases or brands still gives a group, holding its
// name alone.
Groups groupsOf(const QList<DrugEntry>& entries) {
    Groups result;
    result.reserve(entries.size());
    for (const DrugEntry& entry : entries)
        result.append(entry.names());
    return result;
}

// With the group {"Aspirin", "ASA"} and the user names " asa ", "Foo" and "foo", only {"Foo"} is
// added: the first is known once trimmed and lower-cased, the last repeats "Foo". The first
// spelling is the one kept.
Groups withUserNames(const Groups& groups, const QStringList& userNames) {
    Groups result = groups;
    QSet<QString> known = loweredNames(groups);
    for (const QString& name : userNames) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || known.contains(trimmed.toLower()))
            continue;
        known.insert(trimmed.toLower());
        result.append(QStringList{trimmed});
    }
    return result;
}

// Names are taken as they stand, without trimming. A group with several unknown names yields a
// separate entry for each, so their being one drug is lost.
QList<DrugEntry> entriesWithNamesOf(const QList<DrugEntry>& entries, const Groups& groups) {
    QList<DrugEntry> result = entries;
    QSet<QString> known = loweredNames(groupsOf(entries));
    for (const QStringList& group : groups) {
        for (const QString& name : group) {
            if (known.contains(name.toLower()))
                continue;
            known.insert(name.toLower());
            result.append(DrugEntry{name, {}, {}, {}});
        }
    }
    return result;
}

bool rankedBefore(const DrugCandidate& a, const DrugCandidate& b) {
    if (a.score != b.score)
        return a.score > b.score;
    // Compared by code point because QString orders by UTF-16 unit, which puts characters beyond
    // U+FFFF before those from U+E000 to U+FFFF.
    const QList<uint> left = a.name.toLower().toUcs4();
    const QList<uint> right = b.name.toLower().toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QList<DrugCandidate> candidates(const QString& mention, const std::optional<QString>& context, int limit,
                                const QList<DrugEntry>& entries) {
    if (mention.trimmed().isEmpty())
        return {};
    // Both sides are normalised before the comparison below, so a strength need not be written
    // exactly as in the lexicon.
    const std::optional<QString> strength = DrugNames::leadingStrength(context);
    const QString strengthNorm = strength ? DrugNames::normalize(*strength) : QString();
    const QString wanted = DrugNames::normalize(mention);

    QList<DrugCandidate> ranked;
    for (const DrugEntry& entry : entries) {
        // The best of all the entry's names counts, but the candidate carries entry.name: a
        // mention close to a brand is answered with the drug's main name.
        double score = 0;
        for (const QString& name : entry.names())
            score = std::max(score, DrugNames::combinedSimilarity(wanted, DrugNames::normalize(name)));
        std::optional<QString> matchingStrength;
        if (strength) {
            const auto found =
                std::find_if(entry.strengths.cbegin(), entry.strengths.cend(),
                             [&](const QString& written) { return DrugNames::normalize(written) == strengthNorm; });
            if (found != entry.strengths.cend()) {
                // Keeps the lexicon's spelling of the strength. The bonus can reorder entries: 0.6
                // with a matching strength becomes 0.8 and passes 0.75 without one. It also lifts
                // an entry of similarity 0 to 0.2, which keeps it in the ranking.
                matchingStrength = *found;
                score += 0.2;
            }
        }
        if (score > 0)
            ranked.append({entry.name, score, matchingStrength});
    }
    // Stable, so candidates equal in both score and lower-cased name stay in entry order.
    std::stable_sort(ranked.begin(), ranked.end(), rankedBefore);
    // mid() takes a negative length as "to the end", so without the clamp a negative limit would
    // return everything instead of nothing.
    return ranked.mid(0, std::max(limit, 0));
}

} // namespace vantrel::DrugLexicon
