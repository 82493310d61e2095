// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/AudioSource.h"

#include <vector>

namespace vantrel::test {

/// An audio source the test drives: it records what the controller asks and delivers buffers on demand.
class ScriptedAudioSource : public AudioSource {
public:
    bool accessGranted = true;
    std::optional<Error> startFailure;
    int startCount = 0;
    int stopCount = 0;
    /// The last installed frames callback, kept after stop(): a buffer already on its way when the source stopped.
    FramesCallback staleFrames;

    bool requestMicrophoneAccess() const override { return accessGranted; }

    Result<void> start(FramesCallback onFrames, LevelCallback onLevel) override {
        ++startCount;
        if (startFailure)
            return *startFailure;
        m_onFrames = onFrames;
        staleFrames = std::move(onFrames);
        m_onLevel = std::move(onLevel);
        return {};
    }

    void stop() override {
        ++stopCount;
        m_onFrames = nullptr;
        m_onLevel = nullptr;
    }

    bool isRunning() const { return bool(m_onFrames); }

    /// One buffer as the capture hands it over: its level, then its samples.
    void deliver(const std::vector<float>& samples, float level = 0.5f) {
        if (m_onLevel)
            m_onLevel(level);
        if (m_onFrames)
            m_onFrames(samples);
    }

private:
    FramesCallback m_onFrames;
    LevelCallback m_onLevel;
};

} // namespace vantrel::test
