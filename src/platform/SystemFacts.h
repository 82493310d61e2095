// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

/**
 * Facts about the machine recorded in the session metrics. Stateless; any thread.
 *
 * Linux has no process thermal state; thermalState() derives one from the kernel's thermal zones: a zone at
 * or above its "critical" trip point is "critical", at or above "hot" is "serious", at or above "passive" is
 * "fair", otherwise "nominal"; the hottest zone wins, and without a readable zone the state is "unknown".
 */
namespace vantrel::platform {

/// The distribution's name and the kernel version, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0".
QString osVersionString();

/// The firmware's product name; nothing when the machine reports none, empty when it cannot be read.
std::optional<QString> hardwareModel(const QString& dmiFolder = QStringLiteral("/sys/devices/virtual/dmi/id"));

/// "nominal", "fair", "serious", "critical" or "unknown".
QString thermalState(const QString& thermalFolder = QStringLiteral("/sys/class/thermal"));

} // namespace vantrel::platform
