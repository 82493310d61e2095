// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/**
 * The machine's audio input devices, for the microphone choice and the capture's device selection. A device's
 * name is its description as the sound server reports it; that is what the "microphoneDevice" setting stores.
 * GUI thread only.
 */
namespace vantrel::AudioInputDevices {

struct Device {
    QByteArray id; ///< the sound server's identifier of the device
    QString name;  ///< its description

    bool operator==(const Device&) const = default;
};

/// Every input device with a name, in the order the sound server lists them. Never fails.
QList<Device> list();

/// The first device of `devices` whose name equals `name` exactly; none for an empty name or no match.
std::optional<QByteArray> deviceID(const QString& name, const QList<Device>& devices);

/// deviceID() over list(); an empty name yields none without listing devices.
std::optional<QByteArray> deviceID(const QString& name);

/**
 * The device a recording uses: the one named `name` when attached, else the system's default input, else the
 * first input listed. Null only when the machine has no input at all.
 */
QAudioDevice captureDevice(const QString& name);

} // namespace vantrel::AudioInputDevices
