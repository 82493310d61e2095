// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/TranscriptWordCount.h"

#include "workspace/RecordingStatusText.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr qsizetype compareBlock = 4096; // code units; memcmp compares a block far faster than a loop

/// How many code units `a` and `b` share at their start.
qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at + compareBlock <= limit && std::memcmp(a.data() + at, b.data() + at, compareBlock * sizeof(QChar)) == 0)
        at += compareBlock;
    while (at < limit && a[at] == b[at])
        ++at;
    return at;
}

/// How many code units `a` and `b` share at their end, at most `limit`.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
    qsizetype at = 0;
    while (at + compareBlock <= limit &&
           std::memcmp(a.data() + a.size() - at - compareBlock, b.data() + b.size() - at - compareBlock,
                       compareBlock * sizeof(QChar)) == 0)
        at += compareBlock;
    while (at < limit && a[a.size() - 1 - at] == b[b.size() - 1 - at])
        ++at;
    return at;
}

/// The words that start at the positions from `first` to `last` (both included) of `text`.
int wordStarts(QStringView text, qsizetype first, qsizetype last) {
    int starts = 0;
    for (qsizetype i = first; i <= std::min(last, text.size() - 1); ++i)
        starts += int(!text[i].isSpace() && (i == 0 || text[i - 1].isSpace()));
    return starts;
}

} // namespace

int TranscriptWordCount::count(const QString& transcript, const QString& partialSegment) {
    // The same text is usually the very same string.
    if (!transcript.isSharedWith(m_counted)) {
        // Whether a word starts at a position depends on it and the one before: outside the changed span
        // and the position after it, nothing changed.
        const qsizetype prefix = commonPrefix(m_counted, transcript);
        const qsizetype suffix =
            commonSuffix(m_counted, transcript, std::min(m_counted.size(), transcript.size()) - prefix);
        m_words += wordStarts(transcript, prefix, transcript.size() - suffix) -
                   wordStarts(m_counted, prefix, m_counted.size() - suffix);
        m_counted = transcript;
    }
    // The segment follows after a space, so no word spans the two.
    return m_words + RecordingStatusText::wordCount(partialSegment);
}

} // namespace vantrel
