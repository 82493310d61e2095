// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/VoiceCommand.h"

#include "core/Json.h"

namespace vantrel {

namespace {

// Builds the stop command and converts it to and from JSON. The string "stop" is the row id, the
// action that is written and the only action accepted on reading, so changing it makes commands
// already stored fail to decode.
const QString stopRawValue = QStringLiteral("stop");

} // namespace

QString VoiceCommand::id() const { return stopRawValue; }

VoiceCommand VoiceCommand::defaultStop() {
    return {VoiceCommandAction::stop, QStringLiteral("Stop dictation"), QStringLiteral("stop dictation"), true};
}

QJsonObject VoiceCommand::toJson() const {
    return {{"action", stopRawValue}, {"label", label}, {"phrase", phrase}, {"enabled", enabled}};
}

VoiceCommand VoiceCommand::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("VoiceCommand"));
    // Checked before the other keys are read, so the result can name the action outright.
    if (reader.string(QStringLiteral("action")) != stopRawValue)
        throw json::DecodeError("VoiceCommand.action: unknown action");
    return {VoiceCommandAction::stop, reader.string(QStringLiteral("label")), reader.string(QStringLiteral("phrase")),
            reader.boolean(QStringLiteral("enabled"))};
}

} // namespace vantrel
