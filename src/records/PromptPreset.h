// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/// One prompt of the prompt library, as stored in "promptLibrary.v1" and offered by the session.
struct PromptPreset {
    QString id;
    QString title;
    QString body; ///< the system prompt
    std::optional<QString> description;
    QStringList tags;
    bool isDefault = false;
    std::optional<bool> allowsChunking; ///< absent counts as false
    std::optional<QString> providerId;  ///< raw id of the back end this prompt runs on instead of the selection
    std::optional<QString> modelId;     ///< the model on that back end
    std::optional<QString> source;      ///< "gallery" for gallery presets
    std::optional<QString> galleryId;
    std::optional<qint64> galleryVersion;

    bool chunkingAllowed() const { return allowsChunking.value_or(false); }

    bool operator==(const PromptPreset&) const = default;

    QJsonObject toJson() const;
    /// Strict: "id", "title", "body", "tags", "isDefault" required; throws json::DecodeError.
    static PromptPreset fromJson(const QJsonValue& value);

    /// A stored library: a JSON array of presets. Nothing when the document is not one or any element is bad,
    /// for Settings::readJsonList, which then keeps the stored text aside instead of losing it.
    static std::optional<QList<PromptPreset>> listFromJson(const QJsonDocument& document);
    static QJsonDocument listToJson(const QList<PromptPreset>& presets);
};

/// Combines every field in declaration order.
size_t qHash(const PromptPreset& preset, size_t seed = 0);

} // namespace vantrel
