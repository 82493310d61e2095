// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/GalleryFiles.h"

#include "core/Json.h"

#include <QJsonDocument>

namespace vantrel {

namespace {

// Turns the bytes of the gallery's two files into structs, whole or not at all. Each decode()
// hands decodeObject() a lambda that reads its fields; decodeObject() parses the bytes, insists on
// an object at the top and runs the lambda. Every failure ends as nullopt, so a caller cannot tell
// broken JSON from a missing field.
template <class T>
std::optional<T> decodeObject(const QByteArray& bytes, const std::function<T(const json::ObjectReader&)>& read) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Result<T> decoded = json::decode<T>([&] { return read(json::ObjectReader(document.object())); });
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

} // namespace

std::optional<GalleryCatalog> GalleryCatalog::decode(const QByteArray& bytes) {
    // The type is named because the compiler cannot deduce T from a lambda passed as a
    // std::function.
    return decodeObject<GalleryCatalog>(bytes, [](const json::ObjectReader& reader) {
        GalleryCatalog catalog;
        catalog.schemaVersion = reader.integer(QStringLiteral("schemaVersion"));
        catalog.generatedAt = reader.optionalString(QStringLiteral("generatedAt"));
        catalog.prompts = reader.list<GalleryPrompt>(QStringLiteral("prompts"), &GalleryPrompt::fromJson);
        return catalog;
    });
}

std::optional<GalleryPointer> GalleryPointer::decode(const QByteArray& bytes) {
    return decodeObject<GalleryPointer>(bytes, [](const json::ObjectReader& reader) {
        return GalleryPointer{reader.integer(QStringLiteral("version")), reader.string(QStringLiteral("url"))};
    });
}

} // namespace vantrel
