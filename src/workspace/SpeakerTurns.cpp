// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SpeakerTurns.h"

#include "session/SessionStore.h"
#include "speech/SpeakerAttribution.h"
#include "workspace/DiagnosticsReport.h"

#include <algorithm>

namespace vantrel {

// Turns diarizer output into session state: it stores the turns, tags the recorded segments with
// speakers, sets the status and may append a labelled version. The tagged list is used three
// times: written back to the session, rendered as text, and searched for a tag. Both callers'
// success result and the status line rest on the same speaker count.
int applySpeakerTurns(SessionStore& session, const QList<SpeakerSegment>& turns, const QString& diarizerId,
                      const QDateTime& now) {
    session.setSpeakerSegments(turns);
    const QList<TranscriptSegment> tagged = assignSpeakerTags(session.recordedSegments(), turns);
    session.setRecordedSegments(tagged);

    const int count = DiagnosticsReport::speakerCount(turns);
    session.setDiarizationStatus(QStringLiteral("Diarized — ") + QString::number(count) +
                                 (count == 1 ? QStringLiteral(" speaker") : QStringLiteral(" speakers")));

    const QString labelled = speakerLabelledTranscript(tagged, turns);
    const bool anyTagged = std::any_of(tagged.begin(), tagged.end(),
                                       [](const TranscriptSegment& segment) { return segment.speakerTag.has_value(); });
    // Turns that match no segment leave the transcript untagged; the turns and status are still
    // stored, but no version is added and the selection stays put.
    if (!labelled.isEmpty() && anyTagged) {
        TranscriptVersion version;
        version.id = QUuid::createUuid();
        version.title = QStringLiteral("Diarized");
        version.body = labelled;
        version.modelId = diarizerId;
        version.createdAt = now;
        session.appendVersion(version);
        session.setSelectedVersionId(version.id);
    }
    return count;
}

} // namespace vantrel
