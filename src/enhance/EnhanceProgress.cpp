// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceProgress.h"

#include "enhance/EnhanceEstimator.h"
#include "records/EnhanceBackEnd.h"
#include "session/SessionStore.h"

#include <algorithm>

namespace vantrel {

// Copies the session's estimate fields into a plain value, then derives the chip's content from
// that value and a given time. Because the clock and session are not read during the derivation,
// equal inputs give equal content.
EnhanceProgress::Inputs EnhanceProgress::Inputs::of(const SessionStore& session) {
    return {session.enhanceEstimateSeconds(), session.enhanceGenerationStartedAt(), session.enhanceEstimateText(),
            session.activeEnhanceProviderId()};
}

EnhanceProgress EnhanceProgress::at(const Inputs& inputs, const QDateTime& now, double ceiling) {
    EnhanceProgress progress;
    // A zero or negative estimate takes the untimed path too, which keeps the division below away
    // from zero.
    if (inputs.estimateSeconds && inputs.startedAt && *inputs.estimateSeconds > 0) {
        const double estimate = *inputs.estimateSeconds;
        const double elapsed = double(inputs.startedAt->msecsTo(now)) / 1000.0;
        progress.timed = true;
        // With an estimate of 20 s, 5 s elapsed gives 0.25; a start time after `now` gives 0, and
        // an overrun stays at `ceiling`, which must not be negative.
        progress.fraction = std::clamp(elapsed / estimate, 0.0, ceiling);
        progress.text = timeLeftLabel(estimate - elapsed);
        if (inputs.backEnd)
            progress.text += QStringLiteral(" \u00B7 ") + backEndName(*inputs.backEnd);
        return progress;
    }
    progress.text = (inputs.backEnd ? QStringLiteral("Enhancing on ") + backEndName(*inputs.backEnd)
                                    : QStringLiteral("Enhancing")) +
                    QChar(0x2026);
    if (inputs.estimateText)
        progress.text += QStringLiteral(" (") + *inputs.estimateText + QLatin1Char(')');
    return progress;
}

QString EnhanceProgress::timeLeftLabel(double secondsLeft) {
    // An overrun arrives here as a negative number, and the negated comparison also catches NaN.
    if (!(secondsLeft > 1))
        return QStringLiteral("Almost there\u2026");
    return QStringLiteral("About %1 left").arg(EnhanceEstimator::durationLabel(secondsLeft));
}

QString EnhanceProgress::backEndName(EnhanceProviderID backEnd) { return enhanceBackEnd(backEnd).progressName; }

} // namespace vantrel
