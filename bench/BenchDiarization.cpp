// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for diarising whole recordings of 15, 30 and 60 minutes: two alternating synthetic voices (harmonic
// tones of different pitch in noise, 3 s turns, 0.5 s pauses), generated and handed to the diariser a second
// at a time as a recording is read, so the peak is the diariser's own. Goals: each doubling of length at
// most 2.1x the time, 60 minutes within 150 MiB (the recording alone would be 220 MiB as floats).
#include "ThreadClock.h"
#include "platform/OfflineDiarizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace vantrel;

namespace {

constexpr int sampleRate = 16000;

// Processor time of this thread: the diariser runs on one, and other work on the machine does not count.
double threadSeconds() { return double(bench::threadCpuNs()) / 1e9; }

// The conversation's samples from `first` on, as many as `piece` holds.
void conversation(std::mt19937& random, size_t first, std::vector<float>& piece) {
    std::normal_distribution<float> noise(0, 0.05f);
    const double tau = 2 * std::numbers::pi;
    for (size_t i = 0; i < piece.size(); ++i) {
        const double t = double(first + i) / sampleRate;
        const double inTurn = std::fmod(t, 7.0);
        piece[i] = 0;
        if (inTurn < 3.0)
            piece[i] = float(0.3 * std::sin(tau * 140 * t) + 0.1 * std::sin(tau * 420 * t)) + noise(random);
        else if (inTurn > 3.5 && inTurn < 6.5)
            piece[i] = float(0.3 * std::sin(tau * 230 * t) + 0.15 * std::sin(tau * 920 * t)) + noise(random);
    }
}

} // namespace

int main() {
    std::printf("Offline diarisation of a two-voice conversation, fed a second at a time\n");
    double previousSeconds = 0;
    for (const int minutes : {15, 30, 60}) {
        // The quickest of three runs: the machine's other work only ever slows a run down.
        double seconds = 0;
        size_t turns = 0;
        for (int run = 0; run < 3; ++run) {
            std::mt19937 random(1);
            std::vector<float> piece(sampleRate);
            double used = 0; // the diariser's alone, not the generator's
            OfflineDiarizer::Recording recording;
            for (size_t second = 0; second < size_t(minutes) * 60; ++second) {
                conversation(random, second * sampleRate, piece);
                const double start = threadSeconds();
                recording.append(piece.data(), piece.size());
                used += threadSeconds() - start;
            }
            const double start = threadSeconds();
            turns = OfflineDiarizer().process(recording).size();
            used += threadSeconds() - start;
            seconds = run == 0 ? used : std::min(seconds, used);
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage); // lengths in rising order: the peak so far is this length's
        std::printf("  %3d min of audio: %4zu turns in %6.2f s of processor time (%.0fx real time)", minutes, turns,
                    seconds, minutes * 60 / seconds);
        if (previousSeconds > 0)
            std::printf(", %.2fx the half length (goal <= 2.1x)", seconds / previousSeconds);
        std::printf(", peak resident %6.1f MiB (60 min goal <= 150 MiB)\n", double(usage.ru_maxrss) / 1024.0);
        previousSeconds = seconds;
    }
    return 0;
}
