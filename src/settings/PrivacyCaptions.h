// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemLanguageModel.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The Privacy tab's conditional captions: how much of each pass really runs, from the two switches and the
 * system model's state. The selected back end plays no part in them.
 */
struct PrivacyCaptions {
    struct Caption {
        QString text;
        bool isWarning = false; ///< orange; else the dimmed caption colour
        bool operator==(const Caption&) const = default;
    };

    std::optional<Caption> redaction; ///< none while redaction is off
    std::optional<Caption> drugNames; ///< none while correction is off or the system model is available

    /// `systemModel` is asked only when a switch is on; `lastPassSeconds` is how long the on-device analysis of
    /// the last redacted request took, none before one ran.
    static PrivacyCaptions of(bool redactPII, bool correctDrugs,
                              const std::function<SystemLanguageModel::Availability()>& systemModel,
                              std::optional<double> lastPassSeconds);

    static QString redactionDescription();
    static QString backendRemark();
    static QString drugDescription();
};

} // namespace vantrel
