// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/// The computer the application runs on, as one reading: what the open diagnostics show, and what a history
/// record keeps of the machine it was made on.
struct MachineFacts {
    std::optional<QString> osVersion;   ///< the system and its kernel
    std::optional<QString> deviceModel; ///< the firmware's product name
    QString thermalState;               ///< "nominal", "fair", "serious", "critical" or "unknown"
    std::optional<QString> microphone;  ///< the input a recording would open now: the chosen one, else the default

    bool operator==(const MachineFacts&) const = default;
};

} // namespace vantrel
