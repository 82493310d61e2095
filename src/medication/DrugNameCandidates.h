// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

/**
 * The index the drug-name corrector searches instead of scoring every lexicon name: the names in bands of equal
 * normal-form and phonetic-key lengths, with each name's letter counts and bigrams. For one window it gives every
 * name the corrector could keep at a floor (spellingLimit()): lengths, letters and bigrams each give lower bounds
 * of a name's two distances to the window, and a name is left out only when distances at those bounds would not
 * be kept. A band is ruled out by its lengths, a name by its letters, and the few names left by their bigrams.
 *
 * Immutable once built; safe on any thread.
 */
class DrugNameCandidates {
public:
    /**
     * Counts of characters in bins, each count at most 255: the normal form's in 32 (a–z, space, digits in
     * pairs), the key's in 16 (its consonants, and one for vowels, digits and the rest). Every character falls in
     * one bin, so the edit distance of two texts is at least half the sum of their bins' absolute differences and
     * of their lengths' difference. One record per name fills three vector registers.
     */
    struct Letters {
        std::array<std::uint8_t, 32> norm{};
        std::array<std::uint8_t, 16> phonetic{};
    };

    struct Name {
        QString norm;     ///< normal form
        QString phonetic; ///< phonetic key of `norm`
    };

    /// A name that may be kept.
    struct Candidate {
        int name = 0;          ///< index into the names given
        int leastDistance = 0; ///< at most its spelling distance to the window
    };

    explicit DrugNameCandidates(const std::vector<Name>& names);

    /**
     * The largest spelling distance at which a name may still reach `floor`, for the longer normal-form length
     * `longer` and the phonetic similarity `phonetic`: the combination max(s, (s + p) ÷ 2) reaches the floor when
     * the spelling s does, or when it reaches 2 × floor − p. It leans to the larger where rounding is close.
     */
    static int spellingLimit(double floor, qsizetype longer, double phonetic);

    /**
     * The names, by ascending index, whose spelling distance to `window` (a normal form) may be within
     * spellingLimit() given their key's distance to `key`, leaving out every name whose length ratio to the
     * window is below `minimumLengthRatio`.
     */
    std::vector<Candidate> reaching(QStringView window, QStringView key, double floor, double minimumLengthRatio) const;

private:
    /// The names of one normal-form length and one phonetic-key length: [begin, end) of the arrays below.
    struct Band {
        int phoneticLength = 0;
        int begin = 0;
        int end = 0;
    };
    /// The bands of one normal-form length: [firstBand, endBand) of m_bands.
    struct Length {
        int normLength = 0;
        int firstBand = 0;
        int endBand = 0;
    };

    std::vector<Length> m_lengths; ///< by normal-form length
    std::vector<Band> m_bands;     ///< by normal-form length, then phonetic-key length
    // One element per name, in band order.
    std::vector<int> m_nameIndex;
    std::vector<Letters> m_letters;
    std::vector<qsizetype> m_firstBigram; ///< into m_bigrams: the normal form's, then the key's
    std::vector<std::uint16_t> m_bigrams;
};

} // namespace vantrel
