// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

namespace vantrel {

/// What a spoken command does. Stored as its raw value ("stop").
enum class VoiceCommandAction { stop };

/// A phrase said at the end of dictated speech that acts on the recording instead of entering the note.
struct VoiceCommand {
    VoiceCommandAction action = VoiceCommandAction::stop;
    QString label;
    QString phrase;
    bool enabled = true;

    /// Rows are keyed by the action's raw value.
    QString id() const;

    /// The stop command as shipped: "Stop dictation" / "stop dictation", enabled.
    static VoiceCommand defaultStop();

    QJsonObject toJson() const;
    /// Strict: every key required, "action" must be a known raw value. Throws json::DecodeError.
    static VoiceCommand fromJson(const QJsonValue& value);

    bool operator==(const VoiceCommand&) const = default;
};

} // namespace vantrel
