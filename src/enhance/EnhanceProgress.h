// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

class SessionStore;

/**
 * What the progress chip of a running enhance shows at one moment: a bar with the time left when the run has
 * an estimate and a start time, otherwise a spinner with the back end's name (and the estimate text, such as
 * "estimating…"). A pure function of the session's estimate fields and the time.
 */
struct EnhanceProgress {
    /// The session fields the chip reads; the enhance run sets them.
    struct Inputs {
        std::optional<double> estimateSeconds;
        std::optional<QDateTime> startedAt;
        std::optional<QString> estimateText;
        std::optional<EnhanceProviderID> backEnd;

        static Inputs of(const SessionStore& session);
    };

    bool timed = false;  ///< a bar with the time left; otherwise a spinner
    double fraction = 0; ///< timed: the bar's value in [0, ceiling]
    QString text;

    /// The chip's content at `now`; the bar never passes `ceiling`.
    static EnhanceProgress at(const Inputs& inputs, const QDateTime& now, double ceiling);

    /// "Almost there…" up to 1 s; "About 15 s left" in steps of 5 s (never "0 s"); "About 2 min left".
    static QString timeLeftLabel(double secondsLeft);
    /// The short back-end name of the chip: "OpenRouter", "Bedrock AU", "on-device (local)"…
    static QString backEndName(EnhanceProviderID backEnd);
};

} // namespace vantrel
