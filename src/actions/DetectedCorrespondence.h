// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/CorrespondenceRecipient.h"
#include "records/PatientIdentity.h"

#include <QStringList>

#include <optional>

namespace vantrel {

/// Who a referral letter is from, whom it is about and who is copied in, as recipient detection found them.
struct DetectedCorrespondence {
    std::optional<CorrespondenceRecipient> referrer; ///< absent when none was found or it was the user
    std::optional<PatientIdentity> patient;
    QStringList cc; ///< in the order found

    /// Nothing was found: detection returns no bundle rather than an empty one.
    bool isEmpty() const { return !referrer && !patient && cc.isEmpty(); }
};

} // namespace vantrel
