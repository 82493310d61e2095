// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexiconCorrector.h"

#include "medication/DrugLexicon.h"
#include "medication/DrugNames.h"

#include <QHash>

#include <algorithm>
#include <cmath>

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

double lengthRatio(qsizetype a, qsizetype b) {
    const qsizetype longer = std::max(a, b);
    return longer == 0 ? 1.0 : 1.0 - double(std::abs(a - b)) / double(longer);
}

double score(double spelling, double phonetic) { return std::max(spelling, 0.5 * spelling + 0.5 * phonetic); }

using Letters = DrugLexiconCorrector::Letters;

/// Occurrences of each character of a normal form or phonetic key (a–z, 0–9, space).
Letters lettersOf(const QString& text) {
    Letters letters{};
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const int bin = u >= u'a' && u <= u'z' ? u - u'a' : u >= u'0' && u <= u'9' ? 26 + (u - u'0') : 36;
        letters[bin] = std::uint8_t(std::min(255, letters[bin] + 1));
    }
    return letters;
}

/// The highest similarity two texts of these lengths and characters can have: the edit distance is at
/// least the larger of the surplus and the shortage of characters of one against the other. With d the
/// per-character differences, surplus + shortage = Σ|d| and surplus − shortage = Σd, so the larger is
/// (Σ|d| + |Σd|) / 2: a branch-free sum the compiler vectorises, the corrector's hottest loop.
double similarityBound(const Letters& a, qsizetype lengthA, const Letters& b, qsizetype lengthB) {
    const qsizetype longer = std::max(lengthA, lengthB);
    if (longer == 0)
        return 1.0;
    int absolute = 0;
    int signedSum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int difference = int(a[i]) - int(b[i]);
        absolute += std::abs(difference);
        signedSum += difference;
    }
    return 1.0 - double((absolute + std::abs(signedSum)) / 2) / double(longer);
}

bool isDigitsOnly(const QString& word) {
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

DrugLexiconCorrector::DrugLexiconCorrector(const QList<QStringList>& groups, QSet<QString> stopWords)
    : m_stopWords(std::move(stopWords)) {
    for (int group = 0; group < int(groups.size()); ++group) {
        for (const QString& name : groups[group]) {
            const QString norm = DrugNames::normalize(name);
            if (norm.isEmpty())
                continue;
            m_exactNames.insert(norm);
            if (norm.size() > 4) {
                const QString phonetic = DrugNames::phoneticKey(norm);
                m_lexicon.append({group, name, norm, phonetic, lettersOf(norm), lettersOf(phonetic)});
            }
        }
    }
}

const DrugLexiconCorrector& DrugLexiconCorrector::shared() {
    static const DrugLexiconCorrector corrector(DrugLexicon::groupsWithUserAdditions(), DrugLexicon::stopWords());
    return corrector;
}

bool DrugLexiconCorrector::isContentWord(const QString& word) const {
    return word.size() >= 4 && !isDigitsOnly(word) && !m_stopWords.contains(word);
}

QList<DrugNameMatch> DrugLexiconCorrector::findMatches(const QString& text) const {
    const QStringList words = DrugNames::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};

    struct Record {
        DrugNameMatch match;
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype sequence = 0;
    };
    QList<Record> records;
    // Dictations repeat their words; the judgement of a window depends on its text alone.
    QHash<QString, std::optional<DrugNameMatch>> judged;
    for (qsizetype n = 1; n <= 3; ++n) {
        for (qsizetype start = 0; start + n <= words.size(); ++start) {
            const QString window = words.sliced(start, n).join(QLatin1Char(' '));
            if (window.size() <= 4)
                continue;
            auto found = judged.find(window);
            if (found == judged.end())
                found = judged.insert(window, bestMatch(window));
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
    if (m_exactNames.contains(window))
        return std::nullopt;

    const QString key = DrugNames::phoneticKey(window);
    const Letters windowLetters = lettersOf(window);
    const Letters keyLetters = lettersOf(key);
    const qsizetype windowLength = window.size(); // normal forms are plain ASCII: one unit per character
    const LexiconEntry* best = nullptr;
    double bestScore = 0;
    double runnerUp = 0; // best score among the other groups
    for (const LexiconEntry& entry : m_lexicon) {
        const double spellingBound = lengthRatio(windowLength, entry.norm.size());
        if (spellingBound < minimumLengthRatio)
            continue;
        if (score(spellingBound, lengthRatio(key.size(), entry.phonetic.size())) < relevantScore)
            continue;
        const double lettersBound = similarityBound(windowLetters, windowLength, entry.normLetters, entry.norm.size());
        if (score(lettersBound, lengthRatio(key.size(), entry.phonetic.size())) < relevantScore)
            continue;
        if (score(lettersBound, similarityBound(keyLetters, key.size(), entry.phoneticLetters, entry.phonetic.size())) <
            relevantScore)
            continue;
        const double phonetic = DrugNames::nameSimilarity(key, entry.phonetic);
        const double needed = std::min(relevantScore, 2 * relevantScore - phonetic);
        const qsizetype longer = std::max(windowLength, entry.norm.size());
        const int limit = int(std::floor((1.0 - needed) * double(longer) + 1e-9));
        const int distance = DrugNames::boundedDistance(window, entry.norm, limit);
        if (distance > limit)
            continue;
        const double entryScore = score(1.0 - double(distance) / double(longer), phonetic);
        if (!best || entryScore > bestScore) {
            if (best && best->group != entry.group)
                runnerUp = bestScore;
            best = &entry;
            bestScore = entryScore;
        } else if (entry.group != best->group) {
            runnerUp = std::max(runnerUp, entryScore);
        }
    }
    if (!best || bestScore < acceptedScore || bestScore - runnerUp < requiredMargin)
        return std::nullopt;
    return DrugNameMatch{window, best->display, bestScore};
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
        best = std::max(best, score(DrugNames::nameSimilarity(span, entry.norm), DrugNames::nameSimilarity(key, entry.phonetic)));
    return best;
}

} // namespace vantrel
