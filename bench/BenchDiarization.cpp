// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for diarising whole recordings up to the length the workspace diarises (30 minutes): two
// alternating synthetic voices (harmonic tones of different pitch in noise, 3 s turns, 0.5 s pauses). The
// workspace waits for this after each stop, before the history snapshot.
#include "platform/OfflineDiarizer.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include <sys/resource.h>

using namespace vantrel;

namespace {

constexpr int sampleRate = 16000;

std::vector<float> conversation(double minutes) {
    std::vector<float> samples(size_t(minutes * 60 * sampleRate));
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0, 0.05f);
    const double tau = 2 * std::numbers::pi;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double inTurn = std::fmod(t, 7.0);
        if (inTurn < 3.0)
            samples[i] = float(0.3 * std::sin(tau * 140 * t) + 0.1 * std::sin(tau * 420 * t)) + noise(random);
        else if (inTurn > 3.5 && inTurn < 6.5)
            samples[i] = float(0.3 * std::sin(tau * 230 * t) + 0.15 * std::sin(tau * 920 * t)) + noise(random);
    }
    return samples;
}

} // namespace

int main() {
    std::printf("Offline diarisation of a two-voice conversation\n");
    for (const double minutes : {1.0, 5.0, 15.0, 30.0}) {
        const std::vector<float> samples = conversation(minutes);
        QElapsedTimer timer;
        timer.start();
        const auto turns = OfflineDiarizer().process(samples);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage); // lengths in rising order: the peak so far is this length's
        std::printf("  %4.0f min of audio: %4zu turns in %6.2f s (%.0fx real time), peak resident %6.1f MiB\n", minutes,
                    turns.size(), seconds, minutes * 60 / seconds, double(usage.ru_maxrss) / 1024.0);
    }
    return 0;
}
