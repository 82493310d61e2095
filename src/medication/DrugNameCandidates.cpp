// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugNameCandidates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string_view>

namespace vantrel {

namespace {

using Letters = DrugNameCandidates::Letters;

double lengthRatio(qsizetype a, qsizetype b) {
    const qsizetype longer = std::max(a, b);
    return longer == 0 ? 1.0 : 1.0 - double(std::abs(a - b)) / double(longer);
}

int normBin(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'0' && c <= u'9')
        return 27 + (c - u'0') / 2;
    return 26;
}

/// The consonants a key may hold, a bin each; every other character shares the bin after them.
constexpr std::u16string_view keyConsonants = u"bdfghjklmnprstv";

/// The key's bins of plain ASCII.
constexpr std::array<std::uint8_t, 128> phoneticBins = [] {
    std::array<std::uint8_t, 128> bins{};
    bins.fill(std::uint8_t(keyConsonants.size()));
    for (size_t at = 0; at < keyConsonants.size(); ++at)
        bins[keyConsonants[at]] = std::uint8_t(at);
    return bins;
}();

int phoneticBin(char16_t c) { return c < phoneticBins.size() ? phoneticBins[c] : int(keyConsonants.size()); }

template <size_t size>
void count(std::array<std::uint8_t, size>& bins, int bin) {
    bins[size_t(bin)] = std::uint8_t(std::min(255, bins[size_t(bin)] + 1));
}

Letters lettersOf(QStringView norm, QStringView phonetic) {
    Letters letters;
    for (const QChar c : norm)
        count(letters.norm, normBin(c.unicode()));
    for (const QChar c : phonetic)
        count(letters.phonetic, phoneticBin(c.unicode()));
    return letters;
}

/// Σ |a − b| over the bins: a sum of absolute differences of bytes, a few vector instructions. This is the
/// index's hottest loop, so it stays in integers.
template <size_t size>
unsigned absoluteDifference(const std::array<std::uint8_t, size>& a, const std::array<std::uint8_t, size>& b) {
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += unsigned(std::abs(int(a[i]) - int(b[i])));
    return sum;
}

/// The characters of normal forms and keys in six bits each (any other character shares one), and two more
/// that mark a text's start and end for its bigrams.
constexpr std::uint16_t textStart = 62;
constexpr std::uint16_t textEnd = 63;

std::uint16_t symbolOf(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return std::uint16_t(1 + (c - u'a'));
    if (c >= u'0' && c <= u'9')
        return std::uint16_t(27 + (c - u'0'));
    return c == u' ' ? 37 : 38;
}

/// The bigrams of `text` marked at both ends, `text.size()` + 1 of them, each a number under 4096.
template <class Visit>
void forEachBigram(QStringView text, const Visit& visit) {
    std::uint16_t previous = textStart;
    for (const QChar c : text) {
        const std::uint16_t symbol = symbolOf(c.unicode());
        visit(std::uint16_t(previous << 6 | symbol));
        previous = symbol;
    }
    visit(std::uint16_t(previous << 6 | textEnd));
}

/// Which bigrams a window has.
class BigramSet {
public:
    explicit BigramSet(QStringView text) {
        forEachBigram(text, [this](std::uint16_t bigram) { m_words[bigram >> 6] |= quint64(1) << (bigram & 63); });
    }

    /// How many of `bigrams` (with repeats) the set has: at least as many as the texts share.
    int sharedWith(const std::uint16_t* bigrams, int count) const {
        int shared = 0;
        for (int i = 0; i < count; ++i)
            shared += int(m_words[bigrams[i] >> 6] >> (bigrams[i] & 63) & 1);
        return shared;
    }

private:
    std::array<quint64, 64> m_words{};
};

/**
 * At most the edit distance of two texts whose longer has `longer` characters and which share at most `shared`
 * bigrams marked at both ends: each edit changes at most two of the longer's `longer` + 1 bigrams.
 */
int bigramDistance(qsizetype longer, int shared) { return std::max(0, int(longer + 1 - shared + 1) / 2); }

} // namespace

DrugNameCandidates::DrugNameCandidates(const std::vector<Name>& names) {
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    const auto lengths = [&](int index) {
        return std::pair{names[size_t(index)].norm.size(), names[size_t(index)].phonetic.size()};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths(a) < lengths(b); });
    const auto appendBigram = [this](std::uint16_t bigram) { m_bigrams.push_back(bigram); };
    for (int at = 0; at < int(order.size()); ++at) {
        const Name& name = names[size_t(order[size_t(at)])];
        const int normLength = int(name.norm.size());
        const int phoneticLength = int(name.phonetic.size());
        if (m_lengths.empty() || m_lengths.back().normLength != normLength)
            m_lengths.push_back({normLength, int(m_bands.size()), int(m_bands.size())});
        if (m_lengths.back().endBand == m_lengths.back().firstBand || m_bands.back().phoneticLength != phoneticLength) {
            m_bands.push_back({phoneticLength, at, at});
            ++m_lengths.back().endBand;
        }
        ++m_bands.back().end;
        m_nameIndex.push_back(order[size_t(at)]);
        m_letters.push_back(lettersOf(name.norm, name.phonetic));
        m_firstBigram.push_back(qsizetype(m_bigrams.size()));
        forEachBigram(name.norm, appendBigram);
        forEachBigram(name.phonetic, appendBigram);
    }
}

int DrugNameCandidates::spellingLimit(double floor, qsizetype longer, double phonetic) {
    const double needed = std::min(floor, 2 * floor - phonetic);
    return int(std::floor((1.0 - needed) * double(longer) + 1e-9));
}

std::vector<DrugNameCandidates::Candidate> DrugNameCandidates::reaching(QStringView window, QStringView key,
                                                                        double floor, double minimumLengthRatio) const {
    // A name at spelling distance d and key distance e is kept when d ≤ spellingLimit(): when d is within the
    // limit of spelling alone, or, when the key counts, d ÷ L + e ÷ Lk ≤ 2 (1 − floor) up to the 1e-9 and the
    // rounding of spellingLimit() (L, Lk: the longer lengths). Times L × Lk that is d × Lk + e × L ≤ budget in
    // whole numbers, the budget's 1e-6 × Lk more than covering both. Either test only fails more as d and e
    // grow, so a name whose lower bounds of d and e fail both is never kept. The bounds: the lengths for a band,
    // then each name's letters, then, for the few names left, their bigrams.
    const Letters windowLetters = lettersOf(window, key);
    const BigramSet windowBigrams(window);
    const BigramSet keyBigrams(key);
    std::vector<Candidate> found;
    for (const Length& length : m_lengths) {
        if (lengthRatio(window.size(), length.normLength) < minimumLengthRatio)
            continue;
        const auto longer = qint64(std::max<qsizetype>(window.size(), length.normLength));
        const int bySpelling = spellingLimit(floor, longer, 0.0);
        const auto lengthDifference = unsigned(std::abs(window.size() - length.normLength));
        for (int band = length.firstBand; band < length.endBand; ++band) {
            const int phoneticLength = m_bands[size_t(band)].phoneticLength;
            const auto longerKey = qint64(std::max<qsizetype>(key.size(), phoneticLength));
            // Truncation is the floor: the product is positive.
            const auto budget = qint64((2 * (1.0 - floor) * double(longer) + 1e-6) * double(longerKey));
            const auto keyLengthDifference = unsigned(std::abs(key.size() - phoneticLength));
            const auto kept = [&](qint64 distance, qint64 keyDistance) {
                return (distance <= bySpelling) | (distance * longerKey + keyDistance * longer <= budget);
            };
            if (!kept(lengthDifference, keyLengthDifference))
                continue;
            for (int at = m_bands[size_t(band)].begin; at < m_bands[size_t(band)].end; ++at) {
                const Letters& letters = m_letters[size_t(at)];
                unsigned distance = (absoluteDifference(windowLetters.norm, letters.norm) + lengthDifference) >> 1;
                unsigned keyDistance =
                    (absoluteDifference(windowLetters.phonetic, letters.phonetic) + keyLengthDifference) >> 1;
                if (!kept(distance, keyDistance)) [[likely]]
                    continue;
                const std::uint16_t* bigrams = m_bigrams.data() + m_firstBigram[size_t(at)];
                const int normBigrams = length.normLength + 1;
                distance = std::max<unsigned>(distance,
                                              bigramDistance(longer, windowBigrams.sharedWith(bigrams, normBigrams)));
                keyDistance = std::max<unsigned>(
                    keyDistance,
                    bigramDistance(longerKey, keyBigrams.sharedWith(bigrams + normBigrams, phoneticLength + 1)));
                if (kept(distance, keyDistance))
                    found.push_back({m_nameIndex[size_t(at)], int(distance)});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
    return found;
}

} // namespace vantrel
