// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioCapture.h"

#include "core/Settings.h"
#include "platform/AudioInputEngine.h"
#include "platform/MicrophonePermission.h"
#include "speech/AudioInputDevices.h"
#include "speech/AudioTap.h"

namespace vantrel {

// Joins the device choice, the engine and the tap into one recording. start() ends the previous
// recording, stores the callbacks, asks the engine for the chosen device's format and gives it a
// tap whose buffers come back through deliver(). The callbacks and the recording number are shared
// with the engine's thread, so both are touched under one mutex. stop() raises the number, which
// makes buffers tagged with an older one worthless.
AudioCapture::AudioCapture() : AudioCapture(AudioInputEngine::createDefault(), Settings::shared()) {}

AudioCapture::AudioCapture(std::unique_ptr<AudioInputEngine> engine, Settings& settings)
    : m_engine(std::move(engine)), m_settings(settings) {}

AudioCapture::~AudioCapture() {
    // After this no tap callback runs, so none reaches a capture that is gone.
    m_engine->stop();
}

AudioCapture::FramesCallback AudioCapture::onFrames() const {
    std::lock_guard lock(m_callbacksMutex);
    return m_onFrames;
}

void AudioCapture::setOnFrames(FramesCallback callback) {
    std::lock_guard lock(m_callbacksMutex);
    m_onFrames = std::move(callback);
}

AudioCapture::LevelCallback AudioCapture::onLevel() const {
    std::lock_guard lock(m_callbacksMutex);
    return m_onLevel;
}

void AudioCapture::setOnLevel(LevelCallback callback) {
    std::lock_guard lock(m_callbacksMutex);
    m_onLevel = std::move(callback);
}

Result<void> AudioCapture::start(FramesCallback onFrames, LevelCallback onLevel) {
    stop();
    setOnFrames(std::move(onFrames));
    setOnLevel(std::move(onLevel));

    const QAudioDevice device = AudioInputDevices::captureDevice(m_settings.value(SettingsKeys::microphoneDevice));
    const QAudioFormat format = m_engine->inputFormat(device);
    // Read after stop() above has raised it: a first start turns 0 into 1 and tags its buffers 1,
    // and the next stop() makes it 2.
    quint64 recording = 0;
    {
        std::lock_guard lock(m_callbacksMutex);
        recording = m_recording;
    }
    auto tap = std::make_shared<AudioTap>(format, [this, recording](float level, const std::vector<float>& samples) {
        deliver(recording, level, samples);
    });
    // The engine's callback holds the tap by shared pointer, because std::function needs a
    // copyable callable and the tap cannot be copied.
    Result<void> started = m_engine->start(device, format, [tap](const QByteArray& block) { tap->write(block); });
    if (!started) {
        // Drops the callbacks installed above, so a failed start holds on to nothing the caller
        // captured; m_deviceName keeps its earlier value.
        stop();
        return started;
    }
    m_running = true;
    m_deviceName = device.description().isEmpty() ? std::nullopt : std::optional<QString>(device.description());
    return {};
}

void AudioCapture::stop() {
    // The engine returns once no buffer is being delivered, so none runs with the callbacks cleared below.
    m_engine->stop();
    m_running = false;
    std::lock_guard lock(m_callbacksMutex);
    ++m_recording;
    m_onFrames = nullptr;
    m_onLevel = nullptr;
}

bool AudioCapture::requestMicrophoneAccess() const {
    return MicrophonePermission::requestAccess(
        AudioInputDevices::captureDevice(m_settings.value(SettingsKeys::microphoneDevice)));
}

void AudioCapture::deliver(quint64 recording, float level, const std::vector<float>& samples) const {
    // The callbacks run on copies taken under the lock, so a setter on the GUI thread never waits for one.
    LevelCallback onLevel;
    FramesCallback onFrames;
    {
        std::lock_guard lock(m_callbacksMutex);
        if (recording != m_recording)
            return;
        onLevel = m_onLevel;
        onFrames = m_onFrames;
    }
    if (onLevel)
        onLevel(level);
    if (onFrames)
        onFrames(samples);
}

} // namespace vantrel
