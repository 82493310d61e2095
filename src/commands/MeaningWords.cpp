// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/MeaningWords.h"

#include "commands/LineWords.h"
#include "commands/RemovalRequest.h"
#include "commands/RowEditCheck.h"
#include "platform/UnicodeRegex.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

using Words = QList<LineWords::Word>;

// Items are compared only with others of their kind, so a lost negation is never paired with an
// added side.
enum class Kind { negation, side, allergy, resuscitation, drug };
// Sets the order in which changedInEdit() compares the kinds, and so which of several changes is
// reported. A new kind must be added here too, or it is never compared.
constexpr std::array allKinds{Kind::negation, Kind::side, Kind::allergy, Kind::resuscitation, Kind::drug};

// same() compares `key` and `governed`, while Instruction::names() looks at `names`, or at `drug`
// for a drug. `start` and `end` are offsets into the text the item was read from.
struct Item {
    Kind kind = Kind::negation;
    QString key;
    QString governed; ///< the word a negation or side governs; empty for the other kinds
    qsizetype start = 0;
    qsizetype end = 0;
    QStringList names; ///< words of an instruction that name it (a drug is named by its drug)
    int drug = -1;
};

// Expects a lower-cased word. The ending covers "doesn't" and "can't" with either apostrophe;
// "cannot" has no such ending and is listed.
bool isNegation(const QString& word) {
    static const QSet<QString> words{"no",      "not",    "nil",    "none", "never",   "nor",      "neither", "non",
                                     "without", "denies", "denied", "deny", "denying", "negative", "absent",  "cannot"};
    return words.contains(word) || word.endsWith(QLatin1String("n't")) || word.endsWith(QString::fromUtf8("n\u2019t"));
}

/// Abbreviations that hold a negation, with the word it governs and the kind of their other half: "NFR" reads
/// as "not for resuscitation", "NKDA" as "no known drug allergies".
struct NegatingAbbreviation {
    QString governed;
    Kind kind = Kind::allergy;
};
std::optional<NegatingAbbreviation> negatingAbbreviation(const QString& word) {
    // The governed words are those governedAfter() finds in the written-out form. "no known drug
    // allergies" skips "known" and stops at "drug", and "not for resuscitation" skips "for", so an
    // abbreviation and its expansion give matching negations.
    static const QHash<QString, NegatingAbbreviation> abbreviations{{"dnr", {"resuscitation", Kind::resuscitation}},
                                                                    {"dnar", {"resuscitation", Kind::resuscitation}},
                                                                    {"dnacpr", {"resuscitation", Kind::resuscitation}},
                                                                    {"nfr", {"resuscitation", Kind::resuscitation}},
                                                                    {"nkda", {"drug", Kind::allergy}},
                                                                    {"nka", {"allergies", Kind::allergy}}};
    const auto found = abbreviations.constFind(word);
    return found == abbreviations.constEnd() ? std::nullopt : std::optional(*found);
}

// An empty result means the word is no side. "bilaterally" shares the key of "bilateral", so going
// from one to the other is no change of side.
QString sideOf(const QString& word) {
    if (word == u"left" || word == u"right")
        return word;
    if (word == u"bilateral" || word == u"bilaterally")
        return QStringLiteral("bilateral");
    return {};
}

// All of these words give items with the one key "allergy", so rewording "allergic" as "allergy"
// keeps the item.
bool isAllergyWord(const QString& word) {
    static const QSet<QString> words{"allergic",     "allergy",     "allergies",  "anaphylaxis",
                                     "anaphylactic", "intolerance", "intolerant", "hypersensitivity"};
    return words.contains(word);
}

bool isResuscitationWord(const QString& word) {
    static const QSet<QString> words{"resuscitation", "resuscitate", "resus", "cpr"};
    return words.contains(word);
}

/// The word that the word at `at` governs: the next one of its phrase, past words that only lead in to it.
QString governedAfter(const QString& text, const Words& words, qsizetype at) {
    // In "no evidence of pneumonia" both "evidence" and "of" are passed over and "pneumonia" is
    // returned. "sided" does the same for "left-sided weakness", whose hyphen splits the words
    // without parting the phrase.
    static const QSet<QString> leadIns{"for",      "of",    "any",  "the",   "a",       "an",   "to",
                                       "evidence", "signs", "sign", "known", "further", "sided"};
    for (qsizetype next = at + 1; next < words.size(); ++next) {
        // A comma or stronger mark ends the search, so in "no, pain" the negation governs nothing.
        // An empty result also stands for a negation or side with only lead-ins after it.
        if (LineWords::partedBetween(text, words.at(next - 1).end, words.at(next).start))
            return {};
        if (!leadIns.contains(words.at(next).lower))
            return words.at(next).lower;
    }
    return {};
}

// Plain edit distance in a single row. Unlike LineWords::editDistance() it has no limit and counts
// a swap of neighbours as two.
int distance(const QString& a, const QString& b) {
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the cell up and to the left, which the write to `row[j]` would otherwise have
        // destroyed by the time it is needed.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

/// The same governed word, give or take an ending or a spelling fix ("pain" and "pains", "chst" and "chest").
bool sameGoverned(const QString& a, const QString& b) {
    // Two empty words are equal as well, so two negations that govern nothing can match each
    // other.
    if (a == b)
        return true;
    const qsizetype shorter = std::min(a.size(), b.size());
    // Four letters in common at the start are enough, which lets "pain" match "pains". Shorter
    // words have to be identical, so "leg" does not match "legs".
    if (shorter >= 4 && a.left(4) == b.left(4))
        return true;
    // "chst" and "chest" differ by one insertion, which is allowed from four letters up; two edits
    // are allowed once the shorter word has seven. An empty word never gets this far with a match.
    return shorter >= 4 && distance(a, b) <= (shorter >= 7 ? 2 : 1);
}

// For a side the key is the side itself, so "left knee" and "right knee" differ although they
// govern the same word.
bool same(const Item& a, const Item& b) { return a.key == b.key && sameGoverned(a.governed, b.governed); }

// Reads the words first and appends the drugs after them, so the list as a whole is not in text
// order. changedInEdit() splits it by kind before it compares anything. A word takes the first
// branch that fits, and the negations are tried first.
QList<Item> itemsOf(const QString& text, const KnownDrugNames& drugs) {
    const Words words = LineWords::of(text);
    QList<Item> items;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const LineWords::Word& word = words.at(i);
        const auto add = [&](Kind kind, const QString& key, const QString& governed, QStringList names) {
            items.append({kind, key, governed, word.start, word.end, std::move(names), -1});
        };
        if (isNegation(word.lower)) {
            const QString governed = governedAfter(text, words, i);
            QStringList names{governed};
            // "no" and "not" do not name a negation by themselves, so an instruction such as "do
            // not shorten" leaves the negations protected. Rarer words such as "denies" do name
            // theirs. The governed word may be empty here; Instruction::names() skips it.
            if (word.lower != u"no" && word.lower != u"not")
                names.append(word.lower);
            add(Kind::negation, QStringLiteral("negation"), governed, names);
        } else if (const std::optional<NegatingAbbreviation> abbreviation = negatingAbbreviation(word.lower)) {
            // Gives two items at the same span, as the written-out form would at two places:
            // "NKDA" is a negation governing "drug" and an allergy, like "no known drug
            // allergies". Writing it out in full is therefore no change.
            add(Kind::negation, QStringLiteral("negation"), abbreviation->governed, {word.lower});
            const bool allergy = abbreviation->kind == Kind::allergy;
            add(abbreviation->kind, allergy ? QStringLiteral("allergy") : QStringLiteral("resuscitation"), {},
                {word.lower});
        } else if (const QString side = sideOf(word.lower); !side.isEmpty()) {
            // The instruction names a side by the word written there, not by the body part it
            // governs.
            add(Kind::side, side, governedAfter(text, words, i), {word.lower});
        } else if (isAllergyWord(word.lower)) {
            add(Kind::allergy, QStringLiteral("allergy"), {}, {word.lower});
        } else if (isResuscitationWord(word.lower)) {
            add(Kind::resuscitation, QStringLiteral("resuscitation"), {}, {word.lower});
        }
    }
    // Drugs have no `names`, because Instruction::names() compares their number, whichever name
    // the text uses.
    for (const KnownDrugNames::Mention& mention : drugs.mentions(text))
        items.append({Kind::drug,
                      QStringLiteral("drug:%1").arg(mention.drug),
                      {},
                      mention.start,
                      mention.end,
                      {},
                      mention.drug});
    return items;
}

/// The phrase of `text` that [start, end) stands in: it and the two words after it, or before it at a phrase's end.
QString contextOf(const QString& text, qsizetype start, qsizetype end) {
    const Words words = LineWords::of(text);
    qsizetype first = words.size();
    qsizetype last = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Takes each word that overlaps the span, even in part, so a span of several words counts
        // as one block.
        if (words.at(i).end > start && words.at(i).start < end) {
            first = std::min(first, i);
            last = i;
        }
    }
    // No word lies in the span, so there is nothing to widen.
    if (last < 0)
        return text.sliced(start, end - start);
    // The two extra words are one budget, spent on what follows first. In "no chest pain today"
    // the context of "no" is "no chest pain"; for "pain" it is "chest pain today", one word from
    // each side.
    int more = 2;
    while (more > 0 && last + 1 < words.size() &&
           !LineWords::partedBetween(text, words.at(last).end, words.at(last + 1).start)) {
        ++last;
        --more;
    }
    while (more > 0 && first > 0 && !LineWords::partedBetween(text, words.at(first - 1).end, words.at(first).start)) {
        --first;
        --more;
    }
    // Cut from the text itself, so case and punctuation stay as written.
    return text.sliced(words.at(first).start, words.at(last).end - words.at(first).start);
}

// What the user asked for, in the forms the checks need: lower-cased words, the numbers of the
// drugs mentioned, and whether a removal was requested.
struct Instruction {
    QSet<QString> words;
    QSet<int> drugs;
    RemovalRequest::Target removal = RemovalRequest::Target::none;

    // An item is named when any one of its `names` is a whole word of the instruction. An empty
    // name must be skipped, as it stands for a negation that governs nothing.
    bool names(const Item& item) const {
        if (item.kind == Kind::drug)
            return drugs.contains(item.drug);
        return std::any_of(item.names.cbegin(), item.names.cend(),
                           [this](const QString& name) { return !name.isEmpty() && words.contains(name); });
    }
};

// `text` must be the one the item was read from: the sent text for a dropped item, the edited one
// for an added item.
MeaningWords::Change changeOf(bool added, const QString& text, const Item& item) {
    return {added, text.sliced(item.start, item.end - item.start), contextOf(text, item.start, item.end)};
}

/// The pairs of equal items of `before` and `after` that keep their order, the most of them (a longest common
/// subsequence), as indexes into each.
QList<std::pair<qsizetype, qsizetype>> keptInOrder(const QList<Item>& before, const QList<Item>& after) {
    const qsizetype n = before.size();
    const qsizetype m = after.size();
    // Cell (i, j) holds the most pairs that can be kept from before[i..] and after[j..]. The extra
    // row and column stay 0 and stand for a list that has run out.
    QList<int> table((n + 1) * (m + 1), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return table[i * (m + 1) + j]; };
    // Filled from the ends backwards, so that the walk below can go forwards and give the pairs in
    // ascending order.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = same(before[i], after[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    QList<std::pair<qsizetype, qsizetype>> pairs;
    for (qsizetype i = 0, j = 0; i < n && j < m;) {
        // Pairing two equal heads at once never costs a pair. Otherwise the walk follows the
        // larger cell: with left, right before and only right after, cell (1, 0) is 1 and (0, 1)
        // is 0, so left is skipped and right is paired.
        if (same(before[i], after[j])) {
            pairs.append({i, j});
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

/**
 * The first item of one kind that the edit drops, changes or adds without the instruction naming it. Between two
 * kept items, a dropped item and an added one in the same place are a change, which naming either allows.
 */
std::optional<MeaningWords::Change> changedItem(const QString& sent, const QList<Item>& before, const QString& edited,
                                                const QList<Item>& after, const Instruction& instruction,
                                                bool mayDrop) {
    QList<std::pair<qsizetype, qsizetype>> pairs = keptInOrder(before, after);
    // A closing pair one past both ends, so the items after the last kept one go through the same
    // loop.
    pairs.append({before.size(), after.size()});
    qsizetype i = 0;
    qsizetype j = 0;
    std::optional<MeaningWords::Change> firstAdded;
    for (const auto& [keptBefore, keptAfter] : pairs) {
        // Walks the gap before the next kept pair on both sides in step. When one side is shorter
        // its index runs past the gap and its pointer is null, which makes the rest plain drops or
        // plain additions.
        for (; i < keptBefore || j < keptAfter; ++i, ++j) {
            const Item* gone = i < keptBefore ? &before[i] : nullptr;
            const Item* come = j < keptAfter ? &after[j] : nullptr;
            // "left knee" edited to "right knee" ends up here with both pointers set, and the sent
            // side is reported unless the instruction says "left" or "right".
            if (gone && come) {
                if (!instruction.names(*gone) && !instruction.names(*come))
                    return changeOf(false, sent, *gone);
            } else if (gone) {
                // `mayDrop` excuses only an item with nothing in its place; a replacement is still
                // checked above.
                if (!mayDrop && !instruction.names(*gone))
                    return changeOf(false, sent, *gone);
            } else if (!instruction.names(*come) && !firstAdded) {
                // Kept back and not returned, because a drop or replacement further on is reported
                // in preference to an addition.
                firstAdded = changeOf(true, edited, *come);
            }
        }
        // Steps over the kept pair and also brings the indexes back in line after a gap with
        // unequal sides.
        i = keptBefore + 1;
        j = keptAfter + 1;
    }
    return firstAdded;
}

/// "hyper" and "hypo", "tachy" and "brady"…: prefixes of opposite meaning.
constexpr std::array<std::pair<const char*, const char*>, 9> oppositePrefixes{{{"hyper", "hypo"},
                                                                               {"tachy", "brady"},
                                                                               {"macro", "micro"},
                                                                               {"poly", "oligo"},
                                                                               {"supra", "infra"},
                                                                               {"intra", "extra"},
                                                                               {"endo", "exo"},
                                                                               {"pre", "post"},
                                                                               {"ab", "ad"}}};

/// A word of `edited` that is a word of `sent` with its prefix turned into the opposite one, as `sent` writes it.
std::optional<MeaningWords::Change> oppositeByPrefix(const QString& sent, const QString& edited,
                                                     const Instruction& instruction) {
    const Words sentWords = LineWords::of(sent);
    QHash<QString, LineWords::Word> byWord;
    // A word that occurs more than once keeps its last position, and that is the place a change is
    // reported at.
    for (const LineWords::Word& word : sentWords)
        byWord.insert(word.lower, word);
    for (const LineWords::Word& word : LineWords::of(edited)) {
        // A word the sent text already had was not turned by the edit, and one the instruction
        // uses was asked for.
        if (byWord.contains(word.lower) || instruction.words.contains(word.lower))
            continue;
        for (const auto& [one, other] : oppositePrefixes) {
            // Tries each pair in both directions, as either prefix may be the one the edit wrote.
            for (const auto& [from, to] : {std::pair{one, other}, std::pair{other, one}}) {
                const QLatin1String prefix(from);
                // At least four letters must follow the prefix: "abduct" leaves "duct" and is
                // tested, while "preop" leaves "op" and is not.
                if (!word.lower.startsWith(prefix) || word.lower.size() - prefix.size() < 4)
                    continue;
                // For "hypotension" in the edited text this builds "hypertension" and looks for it
                // among the sent words. The swap is allowed when the instruction holds either of
                // the two.
                const QString opposite = QLatin1String(to) + word.lower.sliced(prefix.size());
                const auto original = byWord.constFind(opposite);
                if (original != byWord.constEnd() && !instruction.words.contains(opposite))
                    return MeaningWords::Change{false, sent.sliced(original->start, original->end - original->start),
                                                contextOf(sent, original->start, original->end)};
            }
        }
    }
    return std::nullopt;
}

// A number as written, with its offsets. Values are compared as text, so "2" and "2.0" are
// different numbers here.
struct Number {
    QString written;
    qsizetype start = 0;
    qsizetype end = 0;
};

/// The numbers of `text` the instruction does not name, each value no more often than `limit` allows.
QList<Number> numbersOf(const QString& text, const QSet<QString>& named, QHash<QString, int> limit) {
    static const UnicodeRegex number = *UnicodeRegex::compile(RowEditCheck::numberPattern());
    QList<Number> numbers;
    for (const UnicodeRegex::Match& match : number.matches(text)) {
        const QString written = text.sliced(match.start, match.end - match.start);
        // `limit` is a copy that is counted down, so the earliest occurrences of a value are kept
        // and any beyond the shared count are left out. A value missing from it counts as 0.
        if (!named.contains(written) && limit.value(written) > 0) {
            --limit[written];
            numbers.append({written, match.start, match.end});
        }
    }
    return numbers;
}

// Must use the same pattern as numbersOf(), since the written form is the key that links the two.
QHash<QString, int> counted(const QString& text) {
    QHash<QString, int> counts;
    static const UnicodeRegex number = *UnicodeRegex::compile(RowEditCheck::numberPattern());
    for (const UnicodeRegex::Match& match : number.matches(text))
        ++counts[text.sliced(match.start, match.end - match.start)];
    return counts;
}

/// The first number of `sent` that the edit moves: the numbers both keep stay in their order ("148/92").
std::optional<MeaningWords::Change> movedNumber(const QString& sent, const QString& edited,
                                                const QString& instruction) {
    const QSet<QString> named = RowEditCheck::numberTokens(instruction);
    const QHash<QString, int> sentCounts = counted(sent);
    const QHash<QString, int> editedCounts = counted(edited);
    QHash<QString, int> both;
    // Each value is kept as often as both texts have it, so a number that was only dropped or only
    // added has 0 and is not reported as moved.
    for (auto it = sentCounts.cbegin(); it != sentCounts.cend(); ++it)
        both.insert(it.key(), std::min(it.value(), editedCounts.value(it.key())));
    const QList<Number> before = numbersOf(sent, named, both);
    const QList<Number> after = numbersOf(edited, named, both);
    // Both lists hold the same values equally often, so the first mismatch means a different
    // order. With 148 and 92 sent, and 92 and 148 edited, position 0 differs and 148 is reported.
    for (qsizetype i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i].written != after[i].written)
            return MeaningWords::Change{false, before[i].written, contextOf(sent, before[i].start, before[i].end)};
    }
    return std::nullopt;
}

// Tells an edit that left nothing, or only spaces and punctuation, from one that still has
// content.
bool holdsWords(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

// Returns the first change the instruction does not cover, or nothing. Dropped and replaced items
// come first, then a prefix turned into its opposite, then numbers out of order, and additions
// last. The caller gets one change, not a list.
std::optional<MeaningWords::Change> MeaningWords::changedInEdit(const QString& sent, const QString& edited,
                                                                const QString& instruction,
                                                                const KnownDrugNames& drugs) {
    Instruction asked;
    for (const LineWords::Word& word : LineWords::of(instruction))
        asked.words.insert(word.lower);
    for (const KnownDrugNames::Mention& mention : drugs.mentions(instruction))
        asked.drugs.insert(mention.drug);
    asked.removal = RemovalRequest::of(instruction);
    // A removal of the whole passage takes everything with it; one of an unnamed drug ("stop the second drug")
    // takes that drug's name.
    const bool emptied = asked.removal == RemovalRequest::Target::whole && !holdsWords(edited);

    const QList<Item> before = itemsOf(sent, drugs);
    const QList<Item> after = itemsOf(edited, drugs);
    std::optional<Change> firstAdded;
    for (const Kind kind : allKinds) {
        // Keeps the order of the items within the kind, on which keptInOrder() relies.
        const auto ofKind = [kind](const QList<Item>& items) {
            QList<Item> kept;
            std::copy_if(items.cbegin(), items.cend(), std::back_inserter(kept),
                         [kind](const Item& item) { return item.kind == kind; });
            return kept;
        };
        // An emptied passage may drop items of every kind. A removal that left words behind
        // excuses dropped drugs only, so a lost negation, side or allergy is still reported.
        const bool mayDrop = emptied || (kind == Kind::drug && asked.removal != RemovalRequest::Target::none);
        const std::optional<Change> change = changedItem(sent, ofKind(before), edited, ofKind(after), asked, mayDrop);
        // Only a drop or replacement returns at once. An addition waits, since a later kind may
        // have lost something.
        if (change && !change->added)
            return change;
        if (change && !firstAdded)
            firstAdded = change;
    }
    // Catches what the items do not hold, such as "hypertension" edited to "hypotension".
    if (const std::optional<Change> opposite = oppositeByPrefix(sent, edited, asked))
        return opposite;
    if (const std::optional<Change> moved = movedNumber(sent, edited, instruction))
        return moved;
    // Reached only when nothing was lost, turned or moved. It is the first addition in the order
    // of `allKinds`, or empty when the edit changed nothing that is checked here.
    return firstAdded;
}

} // namespace vantrel
