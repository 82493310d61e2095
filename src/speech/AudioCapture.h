// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "speech/AudioSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class AudioInputEngine;
class Settings;

/**
 * Records the microphone chosen in the "microphoneDevice" setting (else the default input) in buffers of 4,096
 * frames and hands each buffer to two callbacks: its level, then its 16 kHz mono samples.
 *
 * The audio input runs on a thread of its own, where each buffer is converted; the callbacks then run on the
 * capture's thread (the thread it was created on, normally the GUI thread), and are read at that moment: a
 * buffer that arrives after stop() reaches nobody.
 *
 * Idle (no input open, no callbacks) until start(); running until stop(). A failed start leaves it idle.
 */
class AudioCapture : public QObject, public AudioSource {
    Q_OBJECT

public:
    using AudioSource::FramesCallback;
    using AudioSource::LevelCallback;

    /// The platform's audio input and the application's settings.
    explicit AudioCapture(QObject* parent = nullptr);
    AudioCapture(std::unique_ptr<AudioInputEngine> engine, Settings& settings, QObject* parent = nullptr);
    ~AudioCapture() override;

    FramesCallback onFrames() const { return m_onFrames; }
    void setOnFrames(FramesCallback callback) { m_onFrames = std::move(callback); }
    LevelCallback onLevel() const { return m_onLevel; }
    void setOnLevel(LevelCallback callback) { m_onLevel = std::move(callback); }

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
    void deliver(quint64 recording, float level, const std::vector<float>& samples);

    std::unique_ptr<AudioInputEngine> m_engine;
    Settings& m_settings;
    FramesCallback m_onFrames;
    LevelCallback m_onLevel;
    bool m_running = false;
    std::optional<QString> m_deviceName;
    quint64 m_recording = 0; // buffers of an earlier recording never reach a later one's callbacks
};

} // namespace vantrel
