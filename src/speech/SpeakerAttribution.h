// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SpeakerSegment.h"
#include "records/TranscriptSegment.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * Combines speaker turns with transcript segments. Pure functions.
 *
 * assignSpeakerTags: each segment's tag becomes the speaker whose turn overlaps it most (ties keep the
 * earlier turn; no overlap clears the tag). Without turns the segments come back unchanged.
 *
 * speakerLabelledTranscript: paragraphs "<label>: <text>" joined by a blank line. When every segment has
 * word timings, each word goes to the speaker overlapping it most (or, in a gap, the turn whose midpoint is
 * nearest), runs of one speaker become paragraphs labelled "Speaker 1", "Speaker 2", … in order of first
 * appearance (word texts joined as they stand, the word-start marker "▁" read as a space), and runs of only
 * white space are dropped. Otherwise paragraphs group consecutive segments by
 * their assigned tag ("—" for none). Without turns: the texts joined by single spaces.
 */
QList<TranscriptSegment> assignSpeakerTags(QList<TranscriptSegment> segments, const QList<SpeakerSegment>& speakers);
QString speakerLabelledTranscript(const QList<TranscriptSegment>& segments, const QList<SpeakerSegment>& speakers);

} // namespace vantrel
