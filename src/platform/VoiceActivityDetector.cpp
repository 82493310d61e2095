// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace vantrel {

Result<std::unique_ptr<VoiceActivityDetector>> VoiceActivityDetector::create() {
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
    // Only voice detection is switched on: the audio is analysed, never changed.
    if (!processing || processing->voice_detection()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        processing->voice_detection()->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) !=
            webrtc::AudioProcessing::kNoError)
        return Error::failure(QStringLiteral("Voice detection could not start."),
                              QStringLiteral("webrtc voice detection unavailable"));
    return std::unique_ptr<VoiceActivityDetector>(new VoiceActivityDetector(std::move(processing)));
}

VoiceActivityDetector::VoiceActivityDetector(std::unique_ptr<webrtc::AudioProcessing> processing)
    : m_processing(std::move(processing)) {}

VoiceActivityDetector::~VoiceActivityDetector() = default;

bool VoiceActivityDetector::hasVoice(const float* frame) {
    webrtc::AudioFrame audio;
    audio.sample_rate_hz_ = sampleRate;
    audio.num_channels_ = 1;
    audio.samples_per_channel_ = frameSamples;
    for (int i = 0; i < frameSamples; ++i)
        audio.data_[i] = int16_t(std::lround(std::clamp(frame[i], -1.0f, 1.0f) * 32767.0f));
    // Unsure counts as speech: never drop audio that might hold words.
    const bool raw = m_processing->ProcessStream(&audio) != webrtc::AudioProcessing::kNoError ||
                     m_processing->voice_detection()->stream_has_voice();
    // Noise sets off single frames; a majority of the last 200 ms decides (about 0.1 s later than the raw call).
    m_voicedInWindow += (raw ? 1 : 0) - (m_recent[m_next] ? 1 : 0);
    m_recent[m_next] = raw;
    m_next = (m_next + 1) % m_recent.size();
    m_quietFrames = raw ? 0 : std::min(m_quietFrames + 1, int(m_recent.size()));
    return m_voicedInWindow >= voicedNeeded;
}

} // namespace vantrel
