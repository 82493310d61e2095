// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "speech/AudioSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

class AudioInputEngine;
class Settings;

/**
 * Records the microphone chosen in the "microphoneDevice" setting (else the default input) in buffers of 4,096
 * frames and hands each buffer to two callbacks: its level, then its 16 kHz mono samples.
 *
 * The audio input runs on a thread of its own; each buffer is converted there and the callbacks run there too,
 * so a consumer (the recogniser's stream) takes the samples without waiting for any other thread. The callbacks
 * are read at that moment; none runs once stop() has returned, and a callback must not start or stop the
 * capture itself.
 *
 * Idle (no input open, no callbacks) until start(); running until stop(). A failed start leaves it idle.
 * start(), stop() and the callback setters are used from one thread (normally the GUI thread).
 */
class AudioCapture : public AudioSource {
public:
    using AudioSource::FramesCallback;
    using AudioSource::LevelCallback;

    /// The platform's audio input and the application's settings.
    AudioCapture();
    AudioCapture(std::unique_ptr<AudioInputEngine> engine, Settings& settings);
    ~AudioCapture() override;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    FramesCallback onFrames() const;
    void setOnFrames(FramesCallback callback);
    LevelCallback onLevel() const;
    void setOnLevel(LevelCallback callback);

    /// Installs both callbacks and starts recording; the error when the input cannot be opened.
    Result<void> start(FramesCallback onFrames, LevelCallback onLevel) override;
    /// Stops recording and clears both callbacks. Never fails; harmless when idle.
    void stop() override;

    bool isRunning() const { return m_running; }
    /// The description of the device the last successful start opened; none before one, or when it has none.
    const std::optional<QString>& deviceName() const { return m_deviceName; }

    /// Whether the device the next recording would use can be opened (the desktop's microphone permission).
    bool requestMicrophoneAccess() const override;

private:
    /// Runs on the audio input's thread.
    void deliver(quint64 recording, float level, const std::vector<float>& samples) const;

    std::unique_ptr<AudioInputEngine> m_engine;
    Settings& m_settings;
    mutable std::mutex m_callbacksMutex;
    FramesCallback m_onFrames; // guarded by m_callbacksMutex
    LevelCallback m_onLevel;   // guarded by m_callbacksMutex
    quint64 m_recording = 0;   // guarded by m_callbacksMutex; an earlier recording's buffer reaches nobody
    bool m_running = false;
    std::optional<QString> m_deviceName;
};

} // namespace vantrel
