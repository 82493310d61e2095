// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/EditLicence.h"

#include "commands/LineEditVocabulary.h"
#include "commands/LineFindings.h"
#include "commands/LineWords.h"
#include "commands/RemovalRequest.h"
#include "enhance/EnglishWords.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vantrel {

namespace {

using Finding = LineFindings::Finding;
using Kind = LineFindings::Kind;
using Change = EditLicence::Change;

/// How far apart in their lists a dropped and an added word may be to be read as one respelt.
constexpr qsizetype respellingReach = 8;

bool anchored(const Finding& f) { return f.kind == Kind::side || f.kind == Kind::number; }

/// The words an instruction names: as the findings read them, and as written.
struct Named {
    QSet<QString> words;

    Named(const QString& instruction, const KnownDrugNames& drugs) {
        for (const Finding& finding : LineFindings::of(instruction, drugs))
            words.insert(finding.word);
        for (const LineWords::Word& word : LineWords::of(instruction)) {
            words.insert(word.lower);
            words.insert(LineFindings::stem(word.lower));
        }
    }

    bool names(const QString& text, const Finding& finding) const {
        if (words.contains(finding.word))
            return true;
        // What an abbreviation stands for is named by the abbreviation too ("remove the SOB").
        for (const LineWords::Word& word : LineWords::of(text.sliced(finding.start, finding.end - finding.start)))
            if (words.contains(word.lower))
                return true;
        return false;
    }
};

/// The finding as `text` writes it, with what a side or number is bound to ("Left knee", "BP 150/90").
QString written(const QString& text, const Finding& finding) {
    if (!anchored(finding) || finding.anchor.isEmpty())
        return text.sliced(finding.start, finding.end - finding.start);
    const qsizetype start = std::min(finding.start, finding.anchorStart);
    const qsizetype end = std::max(finding.end, finding.anchorEnd);
    return text.sliced(start, end - start);
}

/// The finding as `text` writes it, without what it is bound to.
QString ownText(const QString& text, const Finding& finding) {
    return text.sliced(finding.start, finding.end - finding.start);
}

qsizetype commonPrefix(const QString& a, const QString& b) {
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a.at(n) == b.at(n))
        ++n;
    return n;
}

/// Whether the edit's `after` writes the sent `before` again: a spelling fix or another form of the word.
bool respelt(const QString& sent, const Finding& before, const QString& edited, const Finding& after,
             const KnownDrugNames& drugs) {
    if (before.negated != after.negated || before.kind == Kind::number || after.kind == Kind::number)
        return false;
    // A drug by its name as written; a word as the findings read it (an abbreviation's span says more).
    const QString old = before.kind == Kind::drug ? ownText(sent, before).toLower() : before.word;
    const QString now = after.kind == Kind::drug ? ownText(edited, after).toLower() : after.word;
    if (LineEditVocabulary::shared().areOpposites(old, now) ||
        LineEditVocabulary::shared().areOpposites(before.word, after.word))
        return false;
    const qsizetype shorter = std::min(old.size(), now.size());
    if (before.kind == Kind::word && after.kind == Kind::word) {
        // "discussion" and "discussed": one stem, another ending.
        const qsizetype prefix = commonPrefix(old, now);
        if (prefix >= 6 && 10 * prefix >= 7 * shorter)
            return true;
    }
    if (shorter < 4 || before.kind == Kind::drug)
        return false;
    const bool oldKnown = EnglishWords::isCommon(old) || !drugs.mentions(old).isEmpty();
    const bool nowKnown = after.kind == Kind::drug || EnglishWords::isCommon(now) || !drugs.mentions(now).isEmpty();
    return !oldKnown && nowKnown && LineWords::editDistance(old, now, shorter >= 8 ? 2 : 1) <= (shorter >= 8 ? 2 : 1);
}

struct Pairing {
    QList<qsizetype> dropped; ///< indexes into the sent findings, in order
    QList<qsizetype> added;   ///< into the edit's
    QList<std::pair<qsizetype, qsizetype>> pairs;
};

/// Pairs dropped and added findings that share `keyOf` (in order), removing them from both lists.
template <typename KeyOf>
void pairBy(Pairing& p, const QList<Finding>& before, const QList<Finding>& after, const KeyOf& keyOf) {
    QHash<QString, QList<qsizetype>> waiting;
    for (const qsizetype i : std::as_const(p.dropped))
        if (const QString key = keyOf(before[i]); !key.isNull())
            waiting[key].append(i);
    if (waiting.isEmpty())
        return;
    QSet<qsizetype> pairedBefore;
    QList<qsizetype> unpaired;
    QHash<QString, qsizetype> taken;
    for (const qsizetype j : std::as_const(p.added)) {
        const QString key = keyOf(after[j]);
        const auto found = key.isNull() ? waiting.end() : waiting.find(key);
        qsizetype& next = taken[key];
        if (found != waiting.end() && next < found->size()) {
            p.pairs.append({found->at(next), j});
            pairedBefore.insert(found->at(next));
            ++next;
        } else {
            unpaired.append(j);
        }
    }
    p.added = unpaired;
    p.dropped.removeIf([&](qsizetype i) { return pairedBefore.contains(i); });
}

QList<Change> unlicensedIn(const QString& sent, const QString& edited, const QString& instruction,
                           const KnownDrugNames& drugs) {
    const QList<Finding> before = LineFindings::of(sent, drugs);
    const QList<Finding> after = LineFindings::of(edited, drugs);

    // Kept findings: the same key in both texts, however ordered.
    QHash<QString, int> kept;
    for (const Finding& finding : before)
        ++kept[finding.key()];
    Pairing p;
    for (qsizetype j = 0; j < after.size(); ++j) {
        int& count = kept[after[j].key()];
        if (count > 0)
            --count;
        else
            p.added.append(j);
    }
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        int& count = kept[before[i].key()];
        if (count > 0) {
            --count;
            p.dropped.append(i);
        }
    }
    std::reverse(p.dropped.begin(), p.dropped.end());
    if (p.dropped.isEmpty() && p.added.isEmpty())
        return {};
    // A side or number whose word is kept but bound elsewhere only because what it was bound to changed says
    // nothing of its own: that change is asked about, or licensed, by itself.
    QSet<qsizetype> notKept;
    for (const qsizetype i : std::as_const(p.dropped))
        notKept.insert(before[i].start);

    // One finding on both sides, changed: its polarity; the word a side or number is bound to; its word.
    const auto nullIfNot = [](bool condition, const QString& key) { return condition ? key : QString(); };
    pairBy(p, before, after, [&](const Finding& f) { return nullIfNot(!anchored(f), f.word); });
    pairBy(p, before, after,
           [&](const Finding& f) { return nullIfNot(anchored(f), QString::number(int(f.kind)) + f.anchor); });
    pairBy(p, before, after, [&](const Finding& f) { return nullIfNot(anchored(f), f.word); });
    // A word respelt, looked for among its neighbours in the lists of what changed.
    QSet<qsizetype> respeltAfter;
    QList<qsizetype> dropped;
    QList<std::pair<qsizetype, qsizetype>> respellings;
    for (qsizetype k = 0; k < p.dropped.size(); ++k) {
        const qsizetype i = p.dropped[k];
        bool found = false;
        const qsizetype from = std::max<qsizetype>(0, k - respellingReach);
        const qsizetype to = std::min<qsizetype>(p.added.size(), k + respellingReach + 1);
        for (qsizetype m = from; m < to && !found; ++m) {
            const qsizetype j = p.added[m];
            if (!respeltAfter.contains(j) && respelt(sent, before[i], edited, after[j], drugs)) {
                respeltAfter.insert(j);
                found = true;
            }
        }
        if (!found)
            dropped.append(i);
    }
    p.dropped = dropped;
    p.added.removeIf([&](qsizetype j) { return respeltAfter.contains(j); });
    // What is left on both sides stands for each other, in order.
    while (!p.dropped.isEmpty() && !p.added.isEmpty())
        p.pairs.append({p.dropped.takeFirst(), p.added.takeFirst()});

    const Named named(instruction, drugs);
    const bool removes = RemovalRequest::asksToRemove(instruction);
    struct Ordered {
        qsizetype at;
        Change change;
        qsizetype beforeStart = 0; ///< a run of turned-over findings: where it starts in `sent`
        qsizetype lastBefore = -2; ///< and its last finding in each text
        qsizetype lastAfter = -2;
    };
    QList<Ordered> changes;
    std::sort(p.pairs.begin(), p.pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [i, j] : std::as_const(p.pairs)) {
        const Finding& old = before[i];
        const Finding& now = after[j];
        if (named.names(sent, old) || named.names(edited, now))
            continue;
        const TextRange where{int(now.start), int(now.end - now.start)};
        if (old.word == now.word && old.anchor == now.anchor) {
            const Change::Kind kind = now.negated ? Change::Kind::negated : Change::Kind::affirmed;
            // A run of findings turned over together is one change: "chest pain", not "chest" and "pain".
            if (!changes.isEmpty() && changes.last().change.kind == kind && changes.last().lastAfter == j - 1 &&
                changes.last().lastBefore == i - 1) {
                Ordered& run = changes.last();
                run.change.before = sent.sliced(run.beforeStart, old.end - run.beforeStart);
                run.change.inEdit.length = int(now.end) - run.change.inEdit.location;
                run.lastAfter = j;
                run.lastBefore = i;
                continue;
            }
            changes.append({now.start, {kind, written(sent, old), {}, where}, old.start, i, j});
        } else if (anchored(old) && old.word == now.word &&
                   std::any_of(old.anchorStarts.cbegin(), old.anchorStarts.cend(),
                               [&](qsizetype start) { return notKept.contains(start); })) {
            continue;
        } else {
            changes.append({now.start, {Change::Kind::replaced, written(sent, old), written(edited, now), where}});
        }
    }
    for (const qsizetype i : std::as_const(p.dropped)) {
        if (removes || named.names(sent, before[i]))
            continue;
        // Where the edit would have it: after what it keeps of the text before it.
        const qsizetype at = i == 0 ? 0 : before[i - 1].end * edited.size() / std::max<qsizetype>(1, sent.size());
        changes.append({at, {Change::Kind::dropped, ownText(sent, before[i]), {}, {0, 0}}});
    }
    for (const qsizetype j : std::as_const(p.added)) {
        if (named.names(edited, after[j]))
            continue;
        const Finding& now = after[j];
        changes.append(
            {now.start, {Change::Kind::added, {}, ownText(edited, now), {int(now.start), int(now.end - now.start)}}});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Ordered& a, const Ordered& b) { return a.at < b.at; });
    QList<Change> result;
    for (const Ordered& ordered : std::as_const(changes))
        result.append(ordered.change);
    return result;
}

} // namespace

QList<Change> EditLicence::unlicensed(const QString& sent, const QString& edited, const QString& instruction,
                                      const KnownDrugNames& drugs) {
    // A line ends every clause, scope and binding, so the lines both texts share read the same in each: only the
    // lines from the first the edit changed to the last are read, with a line either side for a name written
    // across a line end ("folic\nacid").
    const qsizetype shortest = std::min(sent.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shortest && sent.at(prefix) == edited.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix && sent.at(sent.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix))
        ++suffix;
    const auto lineStartBefore = [&](qsizetype at) { return at <= 0 ? 0 : sent.lastIndexOf(u'\n', at - 1) + 1; };
    const auto lineEndAfter = [&](qsizetype at) {
        const qsizetype end = sent.indexOf(u'\n', at);
        return end < 0 ? sent.size() : end;
    };
    const qsizetype firstChanged = lineStartBefore(prefix);
    const qsizetype from = lineStartBefore(firstChanged - 1);
    const qsizetype lastChanged = lineEndAfter(sent.size() - suffix);
    const qsizetype sentTo = lastChanged == sent.size() ? lastChanged : lineEndAfter(lastChanged + 1);
    const qsizetype editedTo = sentTo + (edited.size() - sent.size());
    QList<Change> changes =
        unlicensedIn(sent.sliced(from, sentTo - from), edited.sliced(from, editedTo - from), instruction, drugs);
    for (Change& change : changes)
        if (change.inEdit.length > 0)
            change.inEdit.location += int(from);
    return changes;
}

} // namespace vantrel
