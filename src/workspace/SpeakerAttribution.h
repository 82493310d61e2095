// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/DictationContext.h"

#include <vector>

namespace vantrel {

/**
 * Attributes the words of a recording or an imported file to speakers, while the session's
 * diarizationEnabled is on: prepares the diariser once, keeps a recording's audio (up to its bound) for the
 * attribution after the stop, and files the turns it finds.
 */
class SpeakerAttribution {
public:
    using Done = DictationServices::Done;
    /// The number of distinct speakers, or the diariser's failure; and the seconds it took.
    using Finished = std::function<void(Result<int> speakers, double seconds)>;

    explicit SpeakerAttribution(const DictationContext& context);

    /// Prepares the diariser if attribution is on and it does not exist yet; turns attribution off if that fails.
    void loadIfNeeded(Done done);
    bool hasDiarizer() const { return m_diarizer != nullptr; }
    /// Attribution is on and the diariser exists.
    bool isReady() const;

    /// Keeps a recording's samples while attribution is on.
    void keepRecorded(const std::vector<float>& samples);
    /// Forgets what was kept, for the next recording.
    void resetRecorded() { m_recorded.reset(); }
    /**
     * Attributes the kept recording, saved to its history item first, as the session's diarization workflow
     * (so no other patient's session takes its place until it is done); `done` runs once it has ended, or at
     * once when there is nothing to attribute.
     */
    void attributeRecording(Done done);

    /// Diarises `samples` with `status` shown meanwhile, files the turns, and reports the outcome.
    void run(std::vector<float> samples, const QString& status, const CancelToken& token, Finished done);
    /// Says that the audio was too long to attribute.
    void reportSkipped();

private:
    DictationContext m_context;
    std::shared_ptr<SpeakerDiarizer> m_diarizer;
    CapturedAudio m_recorded;
};

} // namespace vantrel
