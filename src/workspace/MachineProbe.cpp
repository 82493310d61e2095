// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/MachineProbe.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/SystemFacts.h"
#include "speech/AudioInputDevices.h"

namespace vantrel::MachineProbe {

// Takes a fresh snapshot of the system's facts on each call and caches nothing.
MachineFacts read(const Settings& settings) {
    MachineFacts facts;
    facts.osVersion = platform::osVersionString();
    facts.deviceModel = platform::hardwareModel();
    facts.thermalState = platform::thermalState();
    const QString microphone =
        AudioInputDevices::captureDevice(settings.value(SettingsKeys::microphoneDevice)).description();
    // An empty description means no device was named, so the field keeps its default instead of
    // being set to an empty string.
    if (!microphone.isEmpty())
        facts.microphone = microphone;
    return facts;
}

} // namespace vantrel::MachineProbe
