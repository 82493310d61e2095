// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacement.h"

#include "core/Json.h"

#include <QJsonArray>

namespace vantrel {

// Creates new replacements and converts them to and from their stored JSON object. Both directions
// spell out the same key names, so a key renamed or added on one side has to be changed on the
// other too. A new field also belongs in both, or it is lost on the next load.
TextReplacement TextReplacement::created(const QDateTime& now) {
    TextReplacement replacement;
    replacement.id = QUuid::createUuid();
    replacement.createdAt = now;
    replacement.updatedAt = now;
    return replacement;
}

// The description is added separately because it is the only optional field; the keys in the
// initialiser are written even when their values are empty, since fromJson() requires them.
QJsonObject TextReplacement::toJson() const {
    QJsonObject object{{"id", json::uuidText(id)},
                       {"targetText", targetText},
                       {"sourceTerms", QJsonArray::fromStringList(sourceTerms)},
                       {"enabled", enabled},
                       {"sortOrder", sortOrder},
                       {"createdAt", json::referenceDate(createdAt)},
                       {"updatedAt", json::referenceDate(updatedAt)}};
    json::putOptional(object, QStringLiteral("description"), description);
    return object;
}

// A bad or absent key throws out of the function, so the caller never gets a half-filled
// replacement, and the member defaults never stand in for missing data.
TextReplacement TextReplacement::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("TextReplacement"));
    TextReplacement replacement;
    replacement.id = reader.uuid(QStringLiteral("id"));
    replacement.targetText = reader.string(QStringLiteral("targetText"));
    replacement.sourceTerms = reader.stringList(QStringLiteral("sourceTerms"));
    replacement.enabled = reader.boolean(QStringLiteral("enabled"));
    replacement.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    replacement.description = reader.optionalString(QStringLiteral("description"));
    replacement.createdAt = reader.referenceDate(QStringLiteral("createdAt"));
    replacement.updatedAt = reader.referenceDate(QStringLiteral("updatedAt"));
    return replacement;
}

} // namespace vantrel
