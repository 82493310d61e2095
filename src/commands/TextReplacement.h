// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vantrel {

/// Spoken phrases written as a corrected text wherever they stand in the transcript as whole words.
struct TextReplacement {
    QUuid id;
    QString targetText;      ///< written in place of each term, exactly as stored (never trimmed)
    QStringList sourceTerms; ///< the phrases looked for, in the clinician's order
    bool enabled = true;
    qint64 sortOrder = 0; ///< position key of the list
    std::optional<QString> description;
    QDateTime createdAt;
    QDateTime updatedAt;

    /// What the settings tab starts from: a fresh id, no target or terms, enabled, both dates `now`.
    static TextReplacement created(const QDateTime& now);

    bool operator==(const TextReplacement&) const = default;

    /// Dates as seconds since 2001-01-01 UTC, the id in upper case; no "description" key when there is none.
    QJsonObject toJson() const;
    /// Strict: every key but "description" required. Throws json::DecodeError.
    static TextReplacement fromJson(const QJsonValue& value);
};

} // namespace vantrel
