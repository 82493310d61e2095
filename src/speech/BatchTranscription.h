// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/// The result of transcribing a whole audio file.
struct BatchTranscription {
    QList<TranscriptSegment> segments; ///< in time order
    std::optional<QString> language;
    QString providerId; ///< the id of the engine that produced it

    bool operator==(const BatchTranscription&) const = default;
};

} // namespace vantrel
