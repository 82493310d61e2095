// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/GalleryPrompt.h"

#include "core/Json.h"

#include <QJsonArray>

namespace vantrel {

// Writes a gallery prompt as JSON and reads it back under the same keys. toJson() sets the five
// required fields itself and passes the four optional ones through putOptional(), while fromJson()
// asks for each with the matching strict or optional call. A key changed in one must change in the
// other, or written prompts no longer read.
QJsonObject GalleryPrompt::toJson() const {
    QJsonObject object{{QStringLiteral("galleryId"), galleryId},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(tags)}};
    json::putOptional(object, QStringLiteral("description"), description);
    json::putOptional(object, QStringLiteral("author"), author);
    json::putOptional(object, QStringLiteral("specialty"), specialty);
    json::putOptional(object, QStringLiteral("allowsChunking"), allowsChunking);
    return object;
}

GalleryPrompt GalleryPrompt::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("gallery prompt"));
    // Filled as a local, so a throw part-way leaves the caller no half-read prompt.
    GalleryPrompt prompt;
    prompt.galleryId = reader.string(QStringLiteral("galleryId"));
    prompt.version = reader.integer(QStringLiteral("version"));
    prompt.title = reader.string(QStringLiteral("title"));
    prompt.description = reader.optionalString(QStringLiteral("description"));
    prompt.body = reader.string(QStringLiteral("body"));
    prompt.tags = reader.stringList(QStringLiteral("tags"));
    prompt.author = reader.optionalString(QStringLiteral("author"));
    prompt.specialty = reader.optionalString(QStringLiteral("specialty"));
    // Stays absent, true or false, so a prompt that does not say is not turned into one that says
    // false.
    prompt.allowsChunking = reader.optionalBoolean(QStringLiteral("allowsChunking"));
    return prompt;
}

} // namespace vantrel
