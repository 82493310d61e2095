// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <functional>
#include <vector>

namespace vantrel {

/**
 * Where a recording's audio comes from, as the dictation workspace drives it: the microphone capture in the
 * application, a scripted source in tests. Samples are mono 32-bit floats at 16 kHz.
 *
 * For each buffer the level callback runs before the frames callback. The callbacks may run on any thread (the
 * microphone's own, in the application), must not call start() or stop(), and none runs once stop() has
 * returned. Use start() and stop() from one thread.
 */
class AudioSource {
public:
    using FramesCallback = std::function<void(const std::vector<float>& samples)>;
    using LevelCallback = std::function<void(float level)>;

    virtual ~AudioSource() = default;

    /// Whether the input can be used now; false tells the clinician access was denied.
    virtual bool requestMicrophoneAccess() const = 0;
    /// Installs both callbacks and starts delivering; the error when the input cannot be opened.
    virtual Result<void> start(FramesCallback onFrames, LevelCallback onLevel) = 0;
    /// Stops delivering and drops both callbacks. Harmless when idle.
    virtual void stop() = 0;
};

} // namespace vantrel
