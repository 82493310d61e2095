// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/TranscriptWordCount.h"

#include "workspace/RecordingStatusText.h"

namespace vantrel {

int TranscriptWordCount::count(const QString& transcript, const QString& partialSegment) {
    // The same text is usually the very same string; comparing contents is the fallback.
    if (!transcript.isSharedWith(m_counted) && transcript != m_counted) {
        m_counted = transcript;
        m_words = RecordingStatusText::wordCount(transcript);
    }
    // The segment follows after a space, so no word spans the two.
    return m_words + RecordingStatusText::wordCount(partialSegment);
}

} // namespace vantrel
