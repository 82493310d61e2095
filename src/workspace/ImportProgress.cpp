// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ImportProgress.h"

#include "core/Format.h"
#include "enhance/EnhanceEstimator.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

// Turns the seconds transcribed and elapsed into a share and an estimate of the time left, and
// words them for the chip, which leaves out whatever is not known yet.
std::optional<SessionStore::FileImportProgress> ImportProgress::of(const TranscriptionProgress& progress,
                                                                   double elapsedSeconds) {
    // Written as a negation so that a NaN length is turned away along with zero and negative ones.
    if (!(progress.durationSeconds > 0))
        return std::nullopt;
    SessionStore::FileImportProgress shown;
    shown.fraction = std::clamp(progress.transcribedSeconds / progress.durationSeconds, 0.0, 1.0);
    // Assumes the pace so far holds: 60 s spent on a quarter of the file gives 60 * 0.75 / 0.25 =
    // 180 s left. The minimum share also keeps the division away from zero.
    if (elapsedSeconds >= minSecondsToJudge && shown.fraction >= minFractionToJudge)
        shown.secondsLeft = elapsedSeconds * (1 - shown.fraction) / shown.fraction;
    return shown;
}

QString ImportProgress::chipText(const std::optional<SessionStore::FileImportProgress>& progress) {
    QString text = QStringLiteral("Transcribing file\u2026");
    if (!progress)
        return text;
    // Rounded down, so "100 %" means the whole file; the nudge keeps 0.29 from reading 28.
    text += QStringLiteral(" %1 %").arg(format::fixed(std::floor(progress->fraction * 100 + 1e-9), 0));
    if (!progress->secondsLeft)
        return text;
    const double left = *progress->secondsLeft;
    return text + QStringLiteral(" \u00b7 ") +
           (left > 1 ? QStringLiteral("about %1 left").arg(EnhanceEstimator::durationLabel(left))
                     : QStringLiteral("almost there"));
}

} // namespace vantrel
