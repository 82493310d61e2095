// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioCapture.h"

#include "core/Async.h"
#include "core/Settings.h"
#include "platform/AudioInputEngine.h"
#include "platform/MicrophonePermission.h"
#include "speech/AudioInputDevices.h"
#include "speech/AudioTap.h"

namespace vantrel {

AudioCapture::AudioCapture(QObject* parent)
    : AudioCapture(AudioInputEngine::createDefault(), Settings::shared(), parent) {}

AudioCapture::AudioCapture(std::unique_ptr<AudioInputEngine> engine, Settings& settings, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_settings(settings) {}

AudioCapture::~AudioCapture() {
    // After this no tap callback runs, so none can post to a capture that is gone.
    m_engine->stop();
}

Result<void> AudioCapture::start(FramesCallback onFrames, LevelCallback onLevel) {
    stop();
    m_onFrames = std::move(onFrames);
    m_onLevel = std::move(onLevel);

    const QAudioDevice device = AudioInputDevices::captureDevice(m_settings.value(SettingsKeys::microphoneDevice));
    const QAudioFormat format = m_engine->inputFormat(device);
    const quint64 recording = m_recording;
    auto tap = std::make_shared<AudioTap>(format, [this, recording](float level, std::vector<float> samples) {
        postTo(this, [this, recording, level, samples = std::move(samples)]() { deliver(recording, level, samples); });
    });
    Result<void> started = m_engine->start(device, format, [tap](const QByteArray& block) { tap->write(block); });
    if (!started) {
        stop();
        return started;
    }
    m_running = true;
    m_deviceName = device.description().isEmpty() ? std::nullopt : std::optional<QString>(device.description());
    return {};
}

void AudioCapture::stop() {
    m_engine->stop();
    ++m_recording;
    m_running = false;
    m_onFrames = nullptr;
    m_onLevel = nullptr;
}

bool AudioCapture::requestMicrophoneAccess() const {
    return MicrophonePermission::requestAccess(
        AudioInputDevices::captureDevice(m_settings.value(SettingsKeys::microphoneDevice)));
}

void AudioCapture::deliver(quint64 recording, float level, const std::vector<float>& samples) {
    if (recording != m_recording)
        return;
    // A callback may stop the capture, which drops both callbacks: each is held for the length of its call.
    if (const LevelCallback onLevel = m_onLevel)
        onLevel(level);
    if (const FramesCallback onFrames = m_onFrames)
        onFrames(samples);
}

} // namespace vantrel
