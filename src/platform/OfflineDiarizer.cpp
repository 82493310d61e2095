// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OfflineDiarizer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numeric>

namespace vantrel {

namespace {

constexpr int sampleRate = 16000;
constexpr int frameLength = 400; // 25 ms
constexpr int frameHop = 160;    // 10 ms
constexpr int fftSize = 512;
constexpr int melBands = 24;
constexpr int cepstra = 13; // the first (overall level) is left out of the embedding

void fft(std::vector<std::complex<float>>& values) {
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const float angle = -2.0f * float(M_PI) / float(length);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<float> w(1.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const auto even = values[start + k];
                const auto odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

// What every frame's analysis shares: the mel filter edges (in FFT bins), the Hamming window and the cosines
// that turn mel bands into cepstra.
struct FrameAnalysis {
    std::vector<double> edges = std::vector<double>(melBands + 2);
    std::vector<float> window = std::vector<float>(frameLength);
    std::vector<double> cosines = std::vector<double>(cepstra * melBands);

    FrameAnalysis() {
        auto toMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
        auto toHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
        for (int i = 0; i < melBands + 2; ++i)
            edges[i] = toHz(toMel(60.0) + (toMel(7000.0) - toMel(60.0)) * i / (melBands + 1)) * fftSize / sampleRate;
        for (int i = 0; i < frameLength; ++i)
            window[i] = float(0.54 - 0.46 * std::cos(2.0 * M_PI * i / (frameLength - 1)));
        for (int c = 0; c < cepstra; ++c)
            for (int b = 0; b < melBands; ++b)
                cosines[c * melBands + b] = std::cos(M_PI * c * (b + 0.5) / melBands);
    }

    // Appends the log energy (dB) and cepstral coefficients of `count` frames, one hop apart from `samples` on.
    void analyse(const float* samples, size_t count, std::vector<float>& energy,
                 std::vector<float>& coefficients) const {
        std::vector<std::complex<float>> spectrum(fftSize);
        float mel[melBands];
        for (size_t f = 0; f < count; ++f) {
            const float* frame = samples + f * frameHop;
            double power = 0;
            std::fill(spectrum.begin(), spectrum.end(), 0.0f);
            for (int i = 0; i < frameLength; ++i) {
                power += double(frame[i]) * frame[i];
                spectrum[i] = frame[i] * window[i];
            }
            energy.push_back(float(10.0 * std::log10(power / frameLength + 1e-12)));
            fft(spectrum);
            for (int b = 0; b < melBands; ++b) {
                double sum = 0;
                for (int k = int(std::floor(edges[b])); k <= int(std::ceil(edges[b + 2])) && k <= fftSize / 2; ++k) {
                    const double rise = (k - edges[b]) / (edges[b + 1] - edges[b]);
                    const double fall = (edges[b + 2] - k) / (edges[b + 2] - edges[b + 1]);
                    const double weight = std::max(0.0, std::min(rise, fall));
                    sum += weight * std::norm(spectrum[k]);
                }
                mel[b] = float(std::log(sum + 1e-10));
            }
            for (int c = 0; c < cepstra; ++c) {
                double sum = 0;
                for (int b = 0; b < melBands; ++b)
                    sum += mel[b] * cosines[c * melBands + b];
                coefficients.push_back(float(sum));
            }
        }
    }
};

// Voiced frames: well above the recording's noise floor and not far below its loudest speech.
std::vector<bool> voiceActivity(const std::vector<float>& energy) {
    std::vector<float> sorted = energy;
    std::sort(sorted.begin(), sorted.end());
    const float floor = sorted[sorted.size() / 10];
    const float loud = sorted[sorted.size() * 95 / 100];
    const float threshold = std::max({floor + 12.0f, loud - 35.0f, -60.0f});
    std::vector<bool> voiced(energy.size());
    for (size_t i = 0; i < energy.size(); ++i)
        voiced[i] = energy[i] > threshold;
    return voiced;
}

float cosineDistance(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    return float(1.0 - dot / std::sqrt(na * nb + 1e-12));
}

// Average-linkage agglomerative clustering cut at `threshold`; returns a cluster label per item.
//
// Built with the nearest-neighbour chain, which finds the same merges as merging the closest pair again and
// again (average linkage is reducible) in quadratic rather than cubic time, so half an hour of speech clusters
// in seconds. Cluster distances are updated in place (Lance-Williams), in the one table of distances.
//
// Clusters `distance` (a symmetric table of average distances) whose items stand for `size` windows each.
std::vector<int> clusterTable(std::vector<std::vector<float>> distance, double threshold, std::vector<size_t> size) {
    const size_t n = distance.size();
    std::vector<bool> active(n, true);
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = i;
    auto root = [&parent](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };

    std::vector<size_t> chain;
    for (size_t remaining = n; remaining > 1;) {
        if (chain.empty())
            chain.push_back(size_t(std::find(active.begin(), active.end(), true) - active.begin()));
        const size_t a = chain.back();
        // The nearest other cluster; the one before `a` in the chain wins ties, so the chain always ends.
        size_t b = chain.size() > 1 ? chain[chain.size() - 2] : n;
        for (size_t k = 0; k < n; ++k) {
            if (active[k] && k != a && (b == n || distance[a][k] < distance[a][b]))
                b = k;
        }
        if (chain.size() < 2 || b != chain[chain.size() - 2]) {
            chain.push_back(b);
            continue;
        }
        // a and b are each other's nearest: merge b into a.
        chain.resize(chain.size() - 2);
        if (distance[a][b] < threshold)
            parent[root(b)] = root(a);
        for (size_t k = 0; k < n; ++k) {
            if (active[k] && k != a && k != b)
                distance[a][k] = distance[k][a] = float(
                    (double(size[a]) * distance[a][k] + double(size[b]) * distance[b][k]) / double(size[a] + size[b]));
        }
        size[a] += size[b];
        active[b] = false;
        --remaining;
    }

    std::vector<int> labels(n);
    for (size_t i = 0; i < n; ++i)
        labels[i] = int(root(i));
    return labels;
}

std::vector<int> cluster(const std::vector<std::vector<float>>& items, double threshold) {
    const size_t n = items.size();
    std::vector<std::vector<float>> distance(n, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            distance[i][j] = distance[j][i] = cosineDistance(items[i], items[j]);
    return clusterTable(std::move(distance), threshold, std::vector<size_t>(n, 1));
}

// The same cut in blocks of `blockSize` items: each block is clustered alone, then the blocks' clusters
// together by the average distance between their members, which is what average linkage would use. That
// average is one minus the cosine of each cluster's sum of unit-length members, so it costs one product per
// pair of clusters rather than one per pair of members. The largest table is one block's (or the clusters'
// when there are more).
std::vector<int> clusterInBlocks(const std::vector<std::vector<float>>& items, double threshold, size_t blockSize) {
    if (items.size() <= blockSize)
        return cluster(items, threshold);
    std::vector<std::vector<size_t>> members;   // of each block's clusters
    std::vector<std::vector<double>> direction; // the sum of each one's unit-length members
    for (size_t start = 0; start < items.size(); start += blockSize) {
        const size_t end = std::min(items.size(), start + blockSize);
        const std::vector<int> local = cluster(
            std::vector<std::vector<float>>(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end)),
            threshold);
        std::map<int, size_t> clusterOf;
        for (size_t i = start; i < end; ++i) {
            const auto [found, fresh] = clusterOf.try_emplace(local[i - start], members.size());
            if (fresh) {
                members.emplace_back();
                direction.emplace_back(items[i].size(), 0.0);
            }
            members[found->second].push_back(i);
            double norm = 0;
            for (const float value : items[i])
                norm += double(value) * value;
            norm = std::sqrt(norm) + 1e-12;
            for (size_t d = 0; d < items[i].size(); ++d)
                direction[found->second][d] += items[i][d] / norm;
        }
    }
    const size_t count = members.size();
    std::vector<std::vector<float>> distance(count, std::vector<float>(count));
    std::vector<size_t> sizes(count);
    for (size_t a = 0; a < count; ++a) {
        sizes[a] = members[a].size();
        for (size_t b = a + 1; b < count; ++b) {
            const double dot = std::inner_product(direction[a].begin(), direction[a].end(), direction[b].begin(), 0.0);
            distance[a][b] = distance[b][a] = float(1.0 - dot / double(members[a].size() * members[b].size()));
        }
    }
    const std::vector<int> merged = clusterTable(std::move(distance), threshold, std::move(sizes));
    std::vector<int> labels(items.size());
    for (size_t c = 0; c < count; ++c)
        for (const size_t i : members[c])
            labels[i] = merged[c];
    return labels;
}

} // namespace

void OfflineDiarizer::Recording::append(const float* samples, size_t count) {
    static const FrameAnalysis analysis;
    // A second at a time, so that the pending samples stay short whatever the caller hands over at once.
    constexpr size_t piece = sampleRate;
    for (size_t done = 0; done < count; done += piece) {
        m_pending.insert(m_pending.end(), samples + done, samples + std::min(count, done + piece));
        if (m_pending.size() < size_t(frameLength))
            continue;
        const size_t frames = (m_pending.size() - frameLength) / frameHop + 1;
        analysis.analyse(m_pending.data(), frames, m_energy, m_cepstra);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(frames * frameHop));
    }
}

std::vector<OfflineDiarizer::Turn> OfflineDiarizer::process(const std::vector<float>& samples) const {
    Recording recording;
    recording.append(samples.data(), samples.size());
    return process(recording);
}

std::vector<OfflineDiarizer::Turn> OfflineDiarizer::process(const Recording& recording) const {
    if (recording.m_energy.empty())
        return {};
    const std::vector<bool> voiced = voiceActivity(recording.m_energy);
    auto coefficient = [&cepstrum = recording.m_cepstra](size_t frame, int c) { return cepstrum[frame * cepstra + c]; };
    const size_t count = voiced.size();

    // Cepstra normalised over the voiced frames of the whole recording, so that the channel cancels out.
    std::vector<double> mean(cepstra, 0.0), spread(cepstra, 0.0);
    size_t voicedCount = 0;
    for (size_t f = 0; f < count; ++f) {
        if (!voiced[f])
            continue;
        ++voicedCount;
        for (int c = 0; c < cepstra; ++c)
            mean[c] += coefficient(f, c);
    }
    if (voicedCount == 0)
        return {};
    for (double& m : mean)
        m /= double(voicedCount);
    for (size_t f = 0; f < count; ++f)
        if (voiced[f])
            for (int c = 0; c < cepstra; ++c)
                spread[c] += std::pow(coefficient(f, c) - mean[c], 2.0);
    for (double& s : spread)
        s = std::sqrt(s / double(voicedCount)) + 1e-6;

    // One embedding per window with enough speech: means and spreads of the normalised coefficients 1…12.
    const size_t windowFrames = size_t(m_config.windowSeconds * sampleRate / frameHop);
    const size_t hopFrames = std::max<size_t>(1, size_t(m_config.windowHopSeconds * sampleRate / frameHop));
    std::vector<std::vector<float>> embeddings;
    std::vector<size_t> windowCentres;
    for (size_t start = 0; start + windowFrames / 2 <= count; start += hopFrames) {
        const size_t end = std::min(count, start + windowFrames);
        std::vector<double> sum(cepstra, 0.0), square(cepstra, 0.0);
        size_t n = 0;
        for (size_t f = start; f < end; ++f) {
            if (!voiced[f])
                continue;
            ++n;
            for (int c = 1; c < cepstra; ++c) {
                const double value = (coefficient(f, c) - mean[c]) / spread[c];
                sum[c] += value;
                square[c] += value * value;
            }
        }
        if (n * 3 < (end - start))
            continue;
        std::vector<float> embedding;
        for (int c = 1; c < cepstra; ++c) {
            const double m = sum[c] / double(n);
            embedding.push_back(float(m));
            embedding.push_back(float(std::sqrt(std::max(0.0, square[c] / double(n) - m * m))));
        }
        embeddings.push_back(std::move(embedding));
        windowCentres.push_back((start + end) / 2);
    }
    if (embeddings.empty())
        return {};
    const size_t blockWindows =
        std::max<size_t>(2, size_t(m_config.clusterBlockSeconds / std::max(1e-3, m_config.windowHopSeconds)));
    const std::vector<int> labels = clusterInBlocks(embeddings, m_config.clusterThreshold, blockWindows);

    // Each voiced frame takes the speaker of the nearest window; runs of one speaker become turns.
    struct Run {
        int label;
        size_t start, end; // frames, end exclusive
    };
    std::vector<Run> runs;
    const size_t gapFrames = size_t(m_config.mergeGapSeconds * sampleRate / frameHop);
    size_t nearest = 0;
    for (size_t f = 0; f < count; ++f) {
        if (!voiced[f])
            continue;
        while (nearest + 1 < windowCentres.size() && std::llabs(long(windowCentres[nearest + 1]) - long(f)) <=
                                                         std::llabs(long(windowCentres[nearest]) - long(f)))
            ++nearest;
        const int label = labels[nearest];
        if (!runs.empty() && runs.back().label == label && f - runs.back().end <= gapFrames)
            runs.back().end = f + 1;
        else
            runs.push_back({label, f, f + 1});
    }
    // Short runs join the neighbour before them (or after, for the first), then equal neighbours merge.
    const size_t minFrames = size_t(m_config.minTurnSeconds * sampleRate / frameHop);
    for (size_t i = 0; i < runs.size() && runs.size() > 1;) {
        if (runs[i].end - runs[i].start >= minFrames) {
            ++i;
            continue;
        }
        if (i > 0)
            runs[i - 1].end = runs[i].end;
        else
            runs[1].start = runs[0].start;
        runs.erase(runs.begin() + long(i));
        i = i > 0 ? i - 1 : 0;
    }
    std::vector<Run> merged;
    for (const Run& run : runs) {
        if (!merged.empty() && merged.back().label == run.label)
            merged.back().end = run.end;
        else
            merged.push_back(run);
    }

    std::vector<int> order;
    std::vector<Turn> turns;
    const double frameSeconds = double(frameHop) / sampleRate;
    for (const Run& run : merged) {
        auto known = std::find(order.begin(), order.end(), run.label);
        if (known == order.end())
            known = order.insert(order.end(), run.label);
        turns.push_back({QStringLiteral("S%1").arg(known - order.begin() + 1), float(run.start * frameSeconds),
                         float((run.end * frameHop + frameLength) / double(sampleRate))});
    }
    return turns;
}

} // namespace vantrel
