// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * The word count of the note on screen: the transcript and the partial segment after it. The status line
 * asks on every level update and every session change, so the transcript is counted again only when it
 * changed, and then only around the change: a keystroke in a note of thousands of lines recounts a few
 * words, not the note. The partial segment is short and counted each time.
 */
class TranscriptWordCount {
public:
    int count(const QString& transcript, const QString& partialSegment);

private:
    QString m_counted;
    int m_words = 0;
};

} // namespace vantrel
