// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/NoteFocus.h"

namespace vantrel {

// Resolves which note has the focus: focusedVersion() looks the selected id up in the version
// list, and the text and title functions fall back to the live transcript's values when it returns
// null.
const TranscriptVersion* NoteFocus::focusedVersion(const QList<TranscriptVersion>& versions,
                                                   const std::optional<QUuid>& selectedVersionId) {
    const qsizetype at = selectedVersionId ? versionIndex(versions, *selectedVersionId) : -1;
    // The pointer refers into the caller's list, so it must not be kept beyond a change to that
    // list.
    return at < 0 ? nullptr : &versions.at(at);
}

QString NoteFocus::focusedText(const QList<TranscriptVersion>& versions, const std::optional<QUuid>& selectedVersionId,
                               const QString& displayTranscript) {
    const TranscriptVersion* version = focusedVersion(versions, selectedVersionId);
    return version ? version->body : displayTranscript;
}

QString NoteFocus::focusedTitle(const QList<TranscriptVersion>& versions,
                                const std::optional<QUuid>& selectedVersionId) {
    const TranscriptVersion* version = focusedVersion(versions, selectedVersionId);
    return version ? version->title : QStringLiteral("Transcript");
}

} // namespace vantrel
