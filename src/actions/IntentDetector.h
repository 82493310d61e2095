// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"

#include <QString>

namespace vantrel {

/// Finds what the clinician said will be done in a note.
class IntentDetector {
public:
    /// Where detection would run for the selected back end.
    struct Plan {
        enum class Kind { unavailable, onDevice, cloud, offerModelDownload };

        Kind kind = Kind::unavailable;
        QString reason; ///< why detection is unavailable; empty for the other kinds

        static Plan unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
        static Plan onDevice() { return {Kind::onDevice, {}}; }
        static Plan cloud() { return {Kind::cloud, {}}; }
        static Plan offerModelDownload() { return {Kind::offerModelDownload, {}}; }

        /// Same kind, and the same reason for unavailable.
        bool operator==(const Plan&) const = default;
    };

    /// The local utility model wins whenever it is on disk; otherwise the two cloud back ends use the cloud
    /// and the on-device ones offer the download. Never fails, writes nothing.
    static Plan plan(EnhanceProviderID provider, bool utilityModelOnDisk);
};

} // namespace vantrel
