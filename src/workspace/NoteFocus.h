// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TranscriptVersion.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// Which note the workbench is focused on: the selected version, or the live transcript.
class NoteFocus {
public:
    /// The version whose id is `selectedVersionId`; none when the id is empty or names no version.
    static const TranscriptVersion* focusedVersion(const QList<TranscriptVersion>& versions,
                                                   const std::optional<QUuid>& selectedVersionId);
    /// The focused version's body, else `displayTranscript`.
    static QString focusedText(const QList<TranscriptVersion>& versions, const std::optional<QUuid>& selectedVersionId,
                               const QString& displayTranscript);
    /// The focused version's title, else "Transcript".
    static QString focusedTitle(const QList<TranscriptVersion>& versions,
                                const std::optional<QUuid>& selectedVersionId);
    /// `text` without leading and trailing whitespace is not empty.
    static bool hasText(const QString& text) { return !text.trimmed().isEmpty(); }
};

} // namespace vantrel
