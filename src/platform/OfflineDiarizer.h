// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace vantrel {

/**
 * Who spoke when, from a whole recording of 16 kHz mono samples (given at once or in pieces), without a
 * trained model: voice-activity detection by frame energy, a speaker embedding per short window (means and
 * spreads of cepstral coefficients), agglomerative clustering of the windows by cosine distance with a
 * threshold (in blocks of a few minutes on long recordings, so memory stays bounded), and turns made of
 * voiced stretches with one speaker, merged across short pauses. Blocking and thread-safe.
 */
class OfflineDiarizer {
public:
    struct Config {
        double windowSeconds = 1.0;     ///< length of one embedding window
        double windowHopSeconds = 0.25; ///< step between embedding windows
        double clusterThreshold = 0.3;  ///< cosine distance above which clusters stay apart
        double mergeGapSeconds = 0.4;   ///< a pause shorter than this inside one speaker's speech is bridged
        double minTurnSeconds = 0.3;    ///< shorter turns join their neighbours
        /// Windows are clustered in blocks of this much audio, then the blocks' clusters together by the
        /// average distance of their members: the distance table stays the size of one block however long
        /// the recording, and the time grows with its length.
        double clusterBlockSeconds = 300;
    };
    struct Turn {
        QString speakerId; ///< "S1", "S2", … in order of first appearance
        float startTime = 0;
        float endTime = 0;
    };

    /**
     * A recording taken in pieces as it is read, so that it need never be held whole: only the few figures
     * per 10 ms frame that diarisation uses are kept (about 20 MiB an hour).
     */
    class Recording {
    public:
        void append(const float* samples, size_t count);

    private:
        friend class OfflineDiarizer;
        std::vector<float> m_pending; ///< samples from the start of the next frame on
        std::vector<float> m_cepstra; ///< the coefficients of each frame, frame after frame
        std::vector<float> m_energy;  ///< dB of each frame
    };

    OfflineDiarizer() = default;
    explicit OfflineDiarizer(Config config) : m_config(config) {}

    /// Speaker turns in time order; empty when nothing is voiced.
    std::vector<Turn> process(const Recording& recording) const;
    std::vector<Turn> process(const std::vector<float>& samples) const;

private:
    Config m_config;
};

} // namespace vantrel
