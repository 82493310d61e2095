// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioDevice>
#include <QString>

/**
 * Microphone access. The desktop has no per-application microphone permission; access counts as granted when
 * the input device can be opened, and as denied when it cannot (none attached, or the sound server refuses it).
 */
namespace vantrel::MicrophonePermission {

/// Opens `device` for a moment and closes it again. Blocks briefly; GUI thread.
bool requestAccess(const QAudioDevice& device);

/// Status line when access is denied.
QString deniedStatus();
/// Debug-log line when access is denied: what to check.
QString deniedLogLine();

} // namespace vantrel::MicrophonePermission
