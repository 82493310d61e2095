// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"
#include "records/EnhanceProviderID.h"
#include "records/PrivacyMetrics.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/// The result of one enhance.
struct EnhanceResponse {
    QString enhancedText; ///< the finished note, identifiers restored
    QString modelLabel;   ///< becomes the new version's modelId
    EnhanceProviderID usedProviderId = EnhanceProviderID::bedrock;
    std::optional<QString> warning; ///< shown although the enhance completed
    QList<DetectedSpan> piiSpans;   ///< empty when no privacy pre-pass ran
    std::optional<double> llmCallSeconds;
    std::optional<PrivacyMetrics> privacyMetrics;
};

} // namespace vantrel
