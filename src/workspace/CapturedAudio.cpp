// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CapturedAudio.h"

namespace vantrel {

// Gathers a recording's samples up to a fixed bound; the append that would cross it drops
// everything, and later buffers are ignored until reset().
void CapturedAudio::append(const std::vector<float>& samples) {
    if (m_overflowed)
        return;
    if (qsizetype(m_samples.size() + samples.size()) > m_limit) {
        m_overflowed = true;
        // Swapping with an empty vector gives the memory back at once, which clear() would not.
        std::vector<float>().swap(m_samples);
        return;
    }
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

std::vector<float> CapturedAudio::take() {
    std::vector<float> taken;
    taken.swap(m_samples);
    return taken;
}

void CapturedAudio::reset() {
    m_samples.clear();
    m_overflowed = false;
}

} // namespace vantrel
