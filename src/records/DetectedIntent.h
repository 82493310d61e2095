// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// What the clinician said about an action found in a note.
enum class IntentStatus { willDo, alreadyDone, conditional, declined, someoneElse, justMentioned };

/// The status's name as the detection reply and the stored copies spell it: "willDo", "alreadyDone", ….
QString intentStatusName(IntentStatus status);
/// The status named `name`; none for any other text.
std::optional<IntentStatus> intentStatusNamed(const QString& name);

/// One action found in a note.
struct DetectedIntent {
    QUuid id;
    QString kind; ///< the id of an action definition, or "other"
    IntentStatus status = IntentStatus::willDo;
    QString evidence; ///< the words of the note that show it
    std::optional<QString> target;

    bool operator==(const DetectedIntent&) const = default;

    QJsonObject toJson() const;
    /// Strict: a missing field or an unknown status throws json::DecodeError.
    static DetectedIntent fromJson(const QJsonValue& value);
};

} // namespace vantrel
