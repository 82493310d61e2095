// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// Where intent detection would run for the selected back end.
struct IntentPlan {
    enum class Kind { unavailable, onDevice, cloud, offerModelDownload };

    Kind kind = Kind::unavailable;
    QString reason; ///< why detection is unavailable; empty for the other kinds

    static IntentPlan unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
    static IntentPlan onDevice() { return {Kind::onDevice, {}}; }
    static IntentPlan cloud() { return {Kind::cloud, {}}; }
    static IntentPlan offerModelDownload() { return {Kind::offerModelDownload, {}}; }

    /// Same kind, and the same reason for unavailable.
    bool operator==(const IntentPlan&) const = default;
};

} // namespace vantrel
