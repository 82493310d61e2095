// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/TranscriptSegment.h"

#include <QStringList>

namespace vantrel {

namespace {

// An absent optional must hash differently from every present value, the empty text and 0 included.
template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const TranscriptSegment& segment, size_t seed) {
    seed = qHashMulti(seed, segment.id, segment.text, segment.startTime, segment.endTime);
    seed = hashOptional(segment.speakerTag, seed);
    seed = hashOptional(segment.confidence, seed);
    return qHashRange(segment.words.cbegin(), segment.words.cend(), seed);
}

QString joinedTranscriptText(const QList<TranscriptSegment>& segments) {
    QStringList texts;
    texts.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        texts.append(segment.text);
    return texts.join(QLatin1Char(' '));
}

} // namespace vantrel
