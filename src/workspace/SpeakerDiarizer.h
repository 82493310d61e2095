// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "records/SpeakerSegment.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace vantrel {

/// What the workspace needs of a prepared speaker diariser: who spoke when in a finished recording.
class SpeakerDiarizer {
public:
    using Diarized = std::function<void(Result<QList<SpeakerSegment>>)>;

    virtual ~SpeakerDiarizer() = default;

    /// Stable identifier, lower-case words joined by hyphens.
    virtual QString id() const = 0;
    /// Seconds the preparation took.
    virtual double modelLoadDuration() const = 0;
    /// Speaker turns of mono 16 kHz samples, sorted by start; `done` runs on `context`'s thread.
    virtual void diarize(std::vector<float> samples, QObject* context, const CancelToken& token,
                         Diarized done) const = 0;
};

} // namespace vantrel
