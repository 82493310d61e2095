// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/DetectedSpan.h"

#include "core/Json.h"

namespace vantrel {

// Writes a detected span as a JSON object and reads it back, with the category going through its
// raw text in both directions.
QJsonObject DetectedSpan::toJson() const {
    QJsonObject object{{QStringLiteral("type"), rawValue(type)}, {QStringLiteral("text"), text}};
    json::putOptional(object, QStringLiteral("replacement"), replacement);
    return object;
}

DetectedSpan DetectedSpan::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("DetectedSpan"));
    const QString typeText = reader.string(QStringLiteral("type"));
    const std::optional<SpanCategory> category = spanCategoryFromRawValue(typeText);
    if (!category)
        throw json::DecodeError("DetectedSpan: unknown \"type\"");
    // Braced initialisers run left to right, so "text" is read before "replacement", and the
    // values must follow the struct's member order.
    return {*category, reader.string(QStringLiteral("text")), reader.optionalString(QStringLiteral("replacement"))};
}

} // namespace vantrel
