// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/DetectedIntent.h"

#include "core/Json.h"

#include <array>
#include <utility>

namespace vantrel {

namespace {

// Maps each intent status to the text it has in JSON, and turns a detected intent into a JSON
// object and back. One table serves both directions, so a status written by toJson() is read back
// as the same value by fromJson(). An enumerator added to IntentStatus needs a row here too, with
// the array's size raised to match.
constexpr std::array<std::pair<const char*, IntentStatus>, 6> statusNames{{
    {"willDo", IntentStatus::willDo},
    {"alreadyDone", IntentStatus::alreadyDone},
    {"conditional", IntentStatus::conditional},
    {"declined", IntentStatus::declined},
    {"someoneElse", IntentStatus::someoneElse},
    {"justMentioned", IntentStatus::justMentioned},
}};

} // namespace

QString intentStatusName(IntentStatus status) {
    for (const auto& [text, named] : statusNames) {
        if (named == status)
            return QString::fromLatin1(text);
    }
    // Reached just for a value with no row, which none of the six enumerators is; it then yields
    // the first row's "willDo".
    return QString::fromLatin1(statusNames.front().first);
}

std::optional<IntentStatus> intentStatusNamed(const QString& name) {
    for (const auto& [text, status] : statusNames) {
        if (name == QLatin1StringView(text))
            return status;
    }
    return std::nullopt;
}

QJsonObject DetectedIntent::toJson() const {
    QJsonObject object{{QStringLiteral("id"), json::uuidText(id)},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("status"), intentStatusName(status)},
                       {QStringLiteral("evidence"), evidence}};
    json::putOptional(object, QStringLiteral("target"), target);
    return object;
}

DetectedIntent DetectedIntent::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("DetectedIntent"));
    DetectedIntent intent;
    intent.id = reader.uuid(QStringLiteral("id"));
    intent.kind = reader.string(QStringLiteral("kind"));
    // An unknown text stops the decoding rather than leaving the member's default of willDo in
    // place, so "Declined" with a capital throws.
    const std::optional<IntentStatus> status = intentStatusNamed(reader.string(QStringLiteral("status")));
    if (!status)
        throw json::DecodeError("DetectedIntent: unknown status");
    intent.status = *status;
    intent.evidence = reader.string(QStringLiteral("evidence"));
    intent.target = reader.optionalString(QStringLiteral("target"));
    return intent;
}

} // namespace vantrel
