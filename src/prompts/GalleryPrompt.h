// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * One prompt of the community gallery's catalog. Its text comes from outside: views show every field as
 * plain text.
 */
struct GalleryPrompt {
    QString galleryId; ///< stable identifier in the gallery
    qint64 version = 0;
    QString title;
    std::optional<QString> description;
    QString body; ///< the system prompt
    QStringList tags;
    std::optional<QString> author;
    std::optional<QString> specialty;
    std::optional<bool> allowsChunking;

    bool operator==(const GalleryPrompt&) const = default;

    /// Absent optionals are left out.
    QJsonObject toJson() const;
    /// Strict: "galleryId", "version", "title", "body" and "tags" required; throws json::DecodeError.
    static GalleryPrompt fromJson(const QJsonValue& value);
};

} // namespace vantrel
