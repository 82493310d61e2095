// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// What the clinician said about an action found in a note.
enum class IntentStatus { willDo, alreadyDone, conditional, declined, someoneElse, justMentioned };

/// One action found in a note.
struct DetectedIntent {
    QUuid id;
    QString kind; ///< the id of an action definition, or "other"
    IntentStatus status = IntentStatus::willDo;
    QString evidence; ///< the words of the note that show it
    std::optional<QString> target;

    bool operator==(const DetectedIntent&) const = default;
};

} // namespace vantrel
