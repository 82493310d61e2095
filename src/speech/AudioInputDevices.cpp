// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioInputDevices.h"

#include <QMediaDevices>

#include <algorithm>

namespace vantrel::AudioInputDevices {

// Looks up audio inputs by their description, afresh from Qt on each call, so a device plugged in
// or removed meanwhile is taken into account. list() and deviceID() serve the choice by name and
// leave out devices without a description. captureDevice() searches Qt's own list instead, so its
// last resort may be a device that list() omits.
QList<Device> list() {
    QList<Device> devices;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (!device.description().isEmpty())
            devices.append({device.id(), device.description()});
    }
    return devices;
}

std::optional<QByteArray> deviceID(const QString& name, const QList<Device>& devices) {
    if (name.isEmpty())
        return std::nullopt;
    // When two devices share a description, the one listed first wins.
    const auto match = std::find_if(devices.cbegin(), devices.cend(), [&](const Device& d) { return d.name == name; });
    if (match == devices.cend())
        return std::nullopt;
    return match->id;
}

std::optional<QByteArray> deviceID(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    return deviceID(name, list());
}

QAudioDevice captureDevice(const QString& name) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (!name.isEmpty()) {
        const auto named = std::find_if(inputs.cbegin(), inputs.cend(),
                                        [&](const QAudioDevice& device) { return device.description() == name; });
        if (named != inputs.cend())
            return *named;
    }
    // The sound server may report no default input at all; any working input beats none.
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    // With no inputs this returns the null default device, so first() below is never called on an
    // empty list.
    if (!fallback.isNull() || inputs.isEmpty())
        return fallback;
    return inputs.first();
}

} // namespace vantrel::AudioInputDevices
