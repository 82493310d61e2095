// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/**
 * One version of the note: an enhanced note or letter, a speaker-labelled transcript, a note command's result
 * or a generated document. `kind` tells which producer made it: absent for note versions, "command" for a
 * note command, an action id for a generated document.
 */
struct TranscriptVersion {
    QUuid id;
    QString title;
    QString body;
    std::optional<QString> modelId; ///< display label of the model or back end, when the producer names one
    QDateTime createdAt;
    std::optional<QString> kind;

    /// A version without `kind`: the source document generation starts from.
    bool isNoteVersion() const { return !kind.has_value(); }

    bool operator==(const TranscriptVersion&) const = default;

    /// Dates as seconds since 2001-01-01 UTC; absent optionals left out.
    QJsonObject toJson() const;
    /// Strict: "id", "title", "body", "createdAt" required; throws json::DecodeError.
    static TranscriptVersion fromJson(const QJsonValue& value);
};

/// Combines every field in declaration order.
size_t qHash(const TranscriptVersion& version, size_t seed = 0);

/// Where the first version with `id` stands in `versions`; -1 when none has it.
qsizetype versionIndex(const QList<TranscriptVersion>& versions, const QUuid& id);

} // namespace vantrel
