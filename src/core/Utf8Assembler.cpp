// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Utf8Assembler.h"

namespace vantrel {

namespace {

// Length of the sequence a lead byte opens; 1 for a stray continuation or invalid byte, passed on as it is.
int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::string Utf8Assembler::append(const std::string& bytes) {
    m_pending += bytes;
    // Only the last few bytes can be an unfinished character: find the last lead byte and see if it is whole.
    size_t complete = m_pending.size();
    for (size_t back = 1; back <= 4 && back <= m_pending.size(); ++back) {
        const auto byte = static_cast<unsigned char>(m_pending[m_pending.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (sequenceLength(byte) > int(back))
            complete = m_pending.size() - back;
        break;
    }
    std::string out = m_pending.substr(0, complete);
    m_pending.erase(0, complete);
    return out;
}

} // namespace vantrel
