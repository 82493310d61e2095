// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of repeated rounds: the middle one, which the machine's load spikes move least.
#pragma once

#include <algorithm>
#include <vector>

namespace vantrel::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vantrel::bench
