// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MicrophonePermission.h"

#include "platform/AudioInputEngine.h"

namespace vantrel::MicrophonePermission {

// Probes access by starting a capture engine on the device, with a callback that drops the audio,
// and stopping it at once, whether or not the start succeeded. A null device is refused before an
// engine is created.
bool requestAccess(const QAudioDevice& device) {
    if (device.isNull())
        return false;
    const std::unique_ptr<AudioInputEngine> engine = AudioInputEngine::createDefault();
    const Result<void> opened = engine->start(device, engine->inputFormat(device), [](const QByteArray&) {});
    engine->stop();
    return opened.ok();
}

QString deniedStatus() { return QStringLiteral("Microphone access denied"); }

QString deniedLogLine() {
    return QStringLiteral("Microphone permission denied — check that a microphone is connected and allowed in the "
                          "system's sound settings");
}

} // namespace vantrel::MicrophonePermission
