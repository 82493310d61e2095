// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SpeakerSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vantrel {

class SessionStore;

/**
 * Files the speaker turns of a diarised recording in the session: the turns themselves, each recorded segment's
 * speaker (the turn overlapping it most), the status "Diarized — N speaker(s)" and, when some segment received
 * a speaker, a new selected version "Diarized" holding the speaker-labelled transcript (model: `diarizerId`).
 * Returns N, the number of distinct speakers.
 */
int applySpeakerTurns(SessionStore& session, const QList<SpeakerSegment>& turns, const QString& diarizerId,
                      const QDateTime& now);

} // namespace vantrel
