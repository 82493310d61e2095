// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

/**
 * The index the drug-name corrector searches instead of scoring every lexicon name: the names in bands of equal
 * normal-form and phonetic-key lengths, with each name's letter counts. For one window it gives the names whose
 * combined similarity with it can reach a floor, ruling out a band by its lengths alone and a name by its
 * letters. Every bound is at least the similarity it stands for, so no name that reaches the floor is missed.
 *
 * Immutable once built; safe on any thread.
 */
class DrugNameCandidates {
public:
    /// Counts of a–z, 0–9 and any other character (bins 0–36); the unused tail keeps comparisons to whole
    /// vector registers.
    using Letters = std::array<std::uint8_t, 48>;

    struct Name {
        QString norm;     ///< normal form
        QString phonetic; ///< phonetic key of `norm`
    };

    explicit DrugNameCandidates(const std::vector<Name>& names);

    /**
     * The indices into the names given, ascending, of those that may reach `floor` against `window` (a normal
     * form) with phonetic key `key`, leaving out every name whose length ratio to the window is below
     * `minimumLengthRatio`.
     */
    std::vector<int> reaching(QStringView window, QStringView key, double floor, double minimumLengthRatio) const;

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
    std::vector<Letters> m_normLetters;
    std::vector<Letters> m_phoneticLetters;
    std::vector<int> m_normLetterSums;
    std::vector<int> m_phoneticLetterSums;
};

} // namespace vantrel
