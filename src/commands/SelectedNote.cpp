// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/SelectedNote.h"

#include "session/SessionStore.h"

namespace vantrel {

// Looks the session's selected id up in its versions on each call; when that finds nothing, the
// text and title methods fall back to the transcript, so an id without a version acts like no
// selection.
const TranscriptVersion* SelectedNote::version(const SessionStore& session) {
    const std::optional<QUuid>& selected = session.selectedVersionId();
    const qsizetype index = selected ? versionIndex(session.versions(), *selected) : -1;
    // An index of -1 covers both no selection and an unknown id. Otherwise the pointer leads into
    // the session's list, so don't keep it across changes to that list.
    return index < 0 ? nullptr : &session.versions()[index];
}

QString SelectedNote::focusedText(const SessionStore& session) {
    const TranscriptVersion* selected = version(session);
    return selected ? selected->body : session.displayTranscript();
}

QString SelectedNote::focusedTitle(const SessionStore& session) {
    const TranscriptVersion* selected = version(session);
    return selected ? selected->title : QStringLiteral("Transcript");
}

QString SelectedNote::lineEditText(const SessionStore& session) {
    const TranscriptVersion* selected = version(session);
    return selected ? selected->body : session.transcriptText();
}

} // namespace vantrel
