// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexiconCorrector.h"

#include "medication/DrugLexicon.h"
#include "medication/DrugNames.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace vantrel {

namespace {

constexpr double acceptedScore = 0.65;
constexpr double requiredMargin = 0.05;
constexpr double minimumLengthRatio = 0.36;
/**
 * Entries that cannot reach this score are not scored in full. It leaves every result unchanged: such an
 * entry can neither be an accepted best (at least 0.65) nor, as runner-up, bring an accepted best within the
 * margin, since 0.65 − 0.59 exceeds 0.05.
 */
constexpr double relevantScore = 0.59;

QSet<QString> exactNamesOf(const QList<QStringList>& groups) {
    QSet<QString> names;
    for (const QStringList& group : groups) {
        for (const QString& name : group) {
            if (QString norm = DrugNames::normalize(name); !norm.isEmpty())
                names.insert(std::move(norm));
        }
    }
    return names;
}

QStringList namesOfSeveralWordsOf(const QSet<QString>& names) {
    QStringList several;
    std::copy_if(names.cbegin(), names.cend(), std::back_inserter(several),
                 [](const QString& name) { return name.contains(u' '); });
    std::sort(several.begin(), several.end());
    return several;
}

QList<DrugLexiconCorrector::LexiconEntry> suggestibleNamesOf(const QList<QStringList>& groups) {
    QList<DrugLexiconCorrector::LexiconEntry> lexicon;
    for (int group = 0; group < int(groups.size()); ++group) {
        for (const QString& name : groups[group]) {
            const QString norm = DrugNames::normalize(name);
            if (norm.size() > 4)
                lexicon.append({group, name, norm, DrugNames::phoneticKey(norm)});
        }
    }
    return lexicon;
}

std::vector<DrugNameCandidates::Name> candidateNamesOf(const QList<DrugLexiconCorrector::LexiconEntry>& lexicon) {
    std::vector<DrugNameCandidates::Name> names;
    names.reserve(size_t(lexicon.size()));
    for (const DrugLexiconCorrector::LexiconEntry& entry : lexicon)
        names.push_back({entry.norm, entry.phonetic});
    return names;
}

/// The words of a window of one to three words, by their ids; -1 past its last word.
struct WindowWords {
    int first = -1;
    int second = -1;
    int third = -1;

    bool operator==(const WindowWords&) const = default;
};

size_t qHash(const WindowWords& words, size_t seed = 0) {
    return qHashMulti(seed, words.first, words.second, words.third);
}

bool isDigitsOnly(const QString& word) {
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

DrugLexiconCorrector::DrugLexiconCorrector(const QList<QStringList>& groups, QSet<QString> stopWords)
    : m_stopWords(std::move(stopWords)), m_exactNames(exactNamesOf(groups)),
      m_namesOfSeveralWords(namesOfSeveralWordsOf(m_exactNames)), m_lexicon(suggestibleNamesOf(groups)),
      m_candidates(candidateNamesOf(m_lexicon)) {}

const DrugLexiconCorrector& DrugLexiconCorrector::shared() {
    static const DrugLexiconCorrector corrector(DrugLexicon::groupsWithUserAdditions(), DrugLexicon::stopWords());
    return corrector;
}

bool DrugLexiconCorrector::isContentWord(const QString& word) const {
    return word.size() >= 4 && !isDigitsOnly(word) && !m_stopWords.contains(word);
}

QList<DrugNameMatch> DrugLexiconCorrector::findMatches(const QString& text) const {
    const QString normal = DrugNames::normalize(text);
    if (normal.isEmpty())
        return {};

    // A normal form parts its words by single spaces, so every window is one span of it: no window is copied.
    struct Word {
        qsizetype start = 0;
        qsizetype size = 0;
        int id = 0; ///< the same for the same text
    };
    QList<Word> words;
    // What bestMatch() asks of each word, asked once per distinct word: a window holding a lexicon name, or no
    // content word, is no match, and most windows of a dictation are one or the other.
    struct Kind {
        bool exact = false;
        bool content = false;
    };
    QList<Kind> kinds;
    // Not a QHash: its seeded string hash was the largest cost of a word seen before.
    std::unordered_map<std::u16string_view, int> ids;
    for (qsizetype start = 0; start <= normal.size();) {
        qsizetype end = normal.indexOf(u' ', start);
        if (end < 0)
            end = normal.size();
        const QStringView word = QStringView(normal).sliced(start, end - start);
        const auto [id, added] =
            ids.try_emplace(std::u16string_view(word.utf16(), size_t(word.size())), int(kinds.size()));
        if (added) {
            const QString copy = word.toString();
            kinds.append({m_exactNames.contains(copy), isContentWord(copy)});
        }
        words.append({start, end - start, id->second});
        start = end + 1;
    }

    struct Record {
        DrugNameMatch match;
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype sequence = 0;
    };
    QList<Record> records;
    const auto mayMatch = [&](qsizetype start, qsizetype n) {
        const auto first = words.cbegin() + start;
        return std::none_of(first, first + n, [&](const Word& word) { return kinds[word.id].exact; }) &&
               std::any_of(first, first + n, [&](const Word& word) { return kinds[word.id].content; });
    };
    // Dictations repeat their words; the judgement of a window depends on its words alone.
    QHash<WindowWords, std::optional<DrugNameMatch>> judged;
    for (qsizetype n = 1; n <= 3; ++n) {
        for (qsizetype start = 0; start + n <= words.size(); ++start) {
            const Word& last = words[start + n - 1];
            const qsizetype size = last.start + last.size - words[start].start;
            if (size <= 4 || !mayMatch(start, n))
                continue;
            const WindowWords key{words[start].id, n > 1 ? words[start + 1].id : -1, n > 2 ? last.id : -1};
            auto found = judged.find(key);
            if (found == judged.end())
                found = judged.insert(key, scoredMatch(QStringView(normal).sliced(words[start].start, size)));
            if (*found)
                records.append({**found, start, n, records.size()});
        }
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.match.score != b.match.score)
            return a.match.score > b.match.score;
        return a.sequence < b.sequence;
    });

    QList<bool> taken(words.size(), false);
    QList<DrugNameMatch> result;
    for (const Record& record : std::as_const(records)) {
        const auto first = taken.begin() + record.start;
        if (std::any_of(first, first + record.length, [](bool flag) { return flag; }))
            continue;
        std::fill(first, first + record.length, true);
        const bool seen = std::any_of(result.cbegin(), result.cend(), [&](const DrugNameMatch& kept) {
            return kept.observed == record.match.observed && kept.suggestion == record.match.suggestion;
        });
        if (!seen)
            result.append(record.match);
    }
    return result;
}

std::optional<DrugNameMatch> DrugLexiconCorrector::bestMatch(const QString& window) const {
    const QStringList words = window.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (std::any_of(words.cbegin(), words.cend(), [this](const QString& word) { return m_exactNames.contains(word); }))
        return std::nullopt;
    if (std::none_of(words.cbegin(), words.cend(), [this](const QString& word) { return isContentWord(word); }))
        return std::nullopt;
    return scoredMatch(window);
}

std::optional<DrugNameMatch> DrugLexiconCorrector::scoredMatch(QStringView window) const {
    // A single word was checked with the others; only a longer window can be a name of several words.
    if (window.contains(u' ') && std::binary_search(m_namesOfSeveralWords.cbegin(), m_namesOfSeveralWords.cend(),
                                                    window, [](QStringView a, QStringView b) { return a < b; }))
        return std::nullopt;
    const QString key = DrugNames::phoneticKey(window);
    const qsizetype windowLength = window.size(); // normal forms are plain ASCII: one unit per character
    const LexiconEntry* best = nullptr;
    double bestScore = 0;
    double runnerUp = 0; // best score among the other groups
    // Scores every name that may reach `floor`, in lexicon order; the others are left out.
    const auto scoreNamesReaching = [&](double floor) {
        best = nullptr;
        bestScore = 0;
        runnerUp = 0;
        for (const auto& [index, leastDistance] : m_candidates.reaching(window, key, floor, minimumLengthRatio)) {
            const LexiconEntry& entry = m_lexicon[index];
            // nameSimilarity() of the two keys; plain ASCII, so their lengths count their characters.
            const qsizetype longerKey = std::max(key.size(), entry.phonetic.size());
            const double phonetic =
                longerKey == 0 ? 1.0
                               : 1.0 - double(DrugNames::levenshteinDistance(key, entry.phonetic)) / double(longerKey);
            const qsizetype longer = std::max(windowLength, entry.norm.size());
            const int limit = DrugNameCandidates::spellingLimit(floor, longer, phonetic);
            // The limit the key's distance sets may be below what the index knows of the spelling's.
            if (leastDistance > limit)
                continue;
            const int distance = DrugNames::boundedDistance(window, entry.norm, limit);
            if (distance > limit)
                continue;
            const double entryScore = DrugNames::combined(1.0 - double(distance) / double(longer), phonetic);
            if (!best || entryScore > bestScore) {
                if (best && best->group != entry.group)
                    runnerUp = bestScore;
                best = &entry;
                bestScore = entryScore;
            } else if (entry.group != best->group) {
                runnerUp = std::max(runnerUp, entryScore);
            }
        }
    };
    // Most windows resemble no name well enough to be accepted: asking first for the names that may be, far
    // fewer, settles them. A window that has one is judged again with every name that may be its runner-up.
    scoreNamesReaching(acceptedScore);
    if (!best || bestScore < acceptedScore)
        return std::nullopt;
    scoreNamesReaching(relevantScore);
    if (!best || bestScore < acceptedScore || bestScore - runnerUp < requiredMargin)
        return std::nullopt;
    return DrugNameMatch{window.toString(), best->display, bestScore};
}

double DrugLexiconCorrector::bestSimilarity(const QString& span) const {
    if (span.isEmpty())
        return 0;
    const QStringList words = span.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (std::none_of(words.cbegin(), words.cend(), [this](const QString& word) { return isContentWord(word); }))
        return 0;
    const QString key = DrugNames::phoneticKey(span);
    double best = 0;
    for (const LexiconEntry& entry : m_lexicon)
        best = std::max(best, DrugNames::combined(DrugNames::nameSimilarity(span, entry.norm),
                                                  DrugNames::nameSimilarity(key, entry.phonetic)));
    return best;
}

} // namespace vantrel
