// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <array>
#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace vantrel {

/**
 * WebRTC's voice detection over 16 kHz mono audio in 10 ms frames, smoothed over the last 200 ms so that
 * noise bursts do not read as speech; its decisions trail the speech by about 0.1 s. One detector serves one
 * stream on one thread at a time.
 */
class VoiceActivityDetector {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = 160; ///< 10 ms

    /// Fails when the audio-processing module cannot be made or configured.
    static Result<std::unique_ptr<VoiceActivityDetector>> create();
    ~VoiceActivityDetector();
    VoiceActivityDetector(const VoiceActivityDetector&) = delete;
    VoiceActivityDetector& operator=(const VoiceActivityDetector&) = delete;

    /// Whether the frame of `frameSamples` samples (floats in [-1, 1]) holds voice.
    bool hasVoice(const float* frame);
    /// Frames since the unsmoothed detection last heard voice, up to the smoothing window: when hasVoice()
    /// turns false, the silence began this many frames back.
    int quietFrames() const { return m_quietFrames; }

private:
    explicit VoiceActivityDetector(std::unique_ptr<webrtc::AudioProcessing> processing);

    static constexpr int voicedNeeded = 14; ///< of the last 20 frames

    std::unique_ptr<webrtc::AudioProcessing> m_processing;
    std::array<bool, 20> m_recent{};
    size_t m_next = 0;
    int m_voicedInWindow = 0;
    int m_quietFrames = 0;
};

} // namespace vantrel
