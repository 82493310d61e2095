// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugNameCandidates.h"

#include "medication/DrugNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace vantrel {

namespace {

using Letters = DrugNameCandidates::Letters;

double lengthRatio(qsizetype a, qsizetype b) {
    const qsizetype longer = std::max(a, b);
    return longer == 0 ? 1.0 : 1.0 - double(std::abs(a - b)) / double(longer);
}

/// Occurrences of each character of a normal form or phonetic key (a–z, 0–9, anything else).
Letters lettersOf(QStringView text) {
    Letters letters{};
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const int bin = u >= u'a' && u <= u'z' ? u - u'a' : u >= u'0' && u <= u'9' ? 26 + (u - u'0') : 36;
        letters[bin] = std::uint8_t(std::min(255, letters[bin] + 1));
    }
    return letters;
}

int sumOf(const Letters& letters) { return std::accumulate(letters.begin(), letters.end(), 0); }

/// A text's letters with their sum.
struct Counted {
    Letters letters;
    int sum = 0;
    qsizetype length = 0;

    explicit Counted(QStringView text) : letters(lettersOf(text)), sum(sumOf(letters)), length(text.size()) {}
};

/**
 * Twice the least edit distance two texts of these characters can have (an even number): the distance is at
 * least the larger of the surplus and the shortage of characters of one against the other. With d the
 * per-character differences, surplus + shortage = Σ|d| and surplus − shortage = Σd, the difference of the
 * sums. Σ|d| over bytes is a sum of absolute differences the compiler turns into a few vector instructions:
 * this is the index's hottest loop, so it stays in integers.
 */
int twiceLeastDistance(const Counted& text, const Letters& name, int nameSum) {
    unsigned absolute = 0;
    for (size_t i = 0; i < name.size(); ++i)
        absolute += unsigned(std::abs(int(text.letters[i]) - int(name[i])));
    return int(absolute) + std::abs(text.sum - nameSum);
}

/// The largest whole distance d for which 1 − d ÷ `longer` is at least `similarity`, leaning to the larger
/// where rounding is close, so that no text that may reach the similarity is ruled out.
int largestDistance(double similarity, qsizetype longer) {
    return int(std::floor((1.0 - similarity) * double(longer) + 1e-9));
}

} // namespace

DrugNameCandidates::DrugNameCandidates(const std::vector<Name>& names) {
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    const auto lengths = [&](int index) {
        return std::pair{names[size_t(index)].norm.size(), names[size_t(index)].phonetic.size()};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths(a) < lengths(b); });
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
        m_normLetters.push_back(lettersOf(name.norm));
        m_phoneticLetters.push_back(lettersOf(name.phonetic));
        m_normLetterSums.push_back(sumOf(m_normLetters.back()));
        m_phoneticLetterSums.push_back(sumOf(m_phoneticLetters.back()));
    }
}

std::vector<int> DrugNameCandidates::reaching(QStringView window, QStringView key, double floor,
                                              double minimumLengthRatio) const {
    const Counted windowLetters(window);
    const Counted keyLetters(key);
    std::vector<int> found;
    for (const Length& length : m_lengths) {
        const double spellingBound = lengthRatio(window.size(), length.normLength);
        if (spellingBound < minimumLengthRatio)
            continue;
        const qsizetype longer = std::max<qsizetype>(window.size(), length.normLength);
        // A name this close in letters reaches the floor by spelling alone.
        const int bySpelling = largestDistance(floor, longer);
        for (int band = length.firstBand; band < length.endBand; ++band) {
            const int phoneticLength = m_bands[size_t(band)].phoneticLength;
            const double phoneticBound = lengthRatio(key.size(), phoneticLength);
            if (DrugNames::combined(spellingBound, phoneticBound) < floor)
                continue;
            // The combination reaches the floor when the spelling does, or with the phonetic similarity when
            // both together reach twice the floor: at best the lengths' ratio.
            const int twiceAtMost = 2 * largestDistance(std::min(floor, 2 * floor - phoneticBound), longer) + 1;
            const qsizetype longerKey = std::max<qsizetype>(key.size(), phoneticLength);
            for (int at = m_bands[size_t(band)].begin; at < m_bands[size_t(band)].end; ++at) {
                const int twice =
                    twiceLeastDistance(windowLetters, m_normLetters[size_t(at)], m_normLetterSums[size_t(at)]);
                if (twice > twiceAtMost)
                    continue;
                if (twice / 2 > bySpelling) {
                    const double spelling = 1.0 - double(twice / 2) / double(longer);
                    const int twiceKey =
                        twiceLeastDistance(keyLetters, m_phoneticLetters[size_t(at)], m_phoneticLetterSums[size_t(at)]);
                    const double phonetic = longerKey == 0 ? 1.0 : 1.0 - double(twiceKey / 2) / double(longerKey);
                    if (DrugNames::combined(spelling, phonetic) < floor - 1e-9)
                        continue;
                }
                found.push_back(m_nameIndex[size_t(at)]);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace vantrel
