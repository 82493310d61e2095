// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

/// Loudness over time, for tests that compare audio by where its energy lies rather than sample by sample.
namespace vantrel::test {

/// The quadratic mean of each consecutive window of `window` samples (a trailing partial window is left out).
inline std::vector<float> rmsEnvelope(const std::vector<float>& samples, size_t window) {
    std::vector<float> envelope;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        envelope.push_back(float(std::sqrt(sum / double(window))));
    }
    return envelope;
}

/// The first and last window louder than `threshold`; none when every window is quieter.
inline std::optional<std::pair<size_t, size_t>> loudSpan(const std::vector<float>& envelope, float threshold) {
    const auto loud = [threshold](float value) { return value > threshold; };
    const auto first = std::find_if(envelope.begin(), envelope.end(), loud);
    if (first == envelope.end())
        return std::nullopt;
    const auto last = std::find_if(envelope.rbegin(), envelope.rend(), loud);
    return std::pair<size_t, size_t>(size_t(first - envelope.begin()), size_t(envelope.rend() - last - 1));
}

/// Pearson correlation of two envelopes over their common length; 0 when either is flat.
inline double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0;
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(n);
    meanB /= double(n);
    double covariance = 0, varianceA = 0, varianceB = 0;
    for (size_t i = 0; i < n; ++i) {
        covariance += (a[i] - meanA) * (b[i] - meanB);
        varianceA += (a[i] - meanA) * (a[i] - meanA);
        varianceB += (b[i] - meanB) * (b[i] - meanB);
    }
    if (varianceA == 0 || varianceB == 0)
        return 0;
    return covariance / std::sqrt(varianceA * varianceB);
}

} // namespace vantrel::test
