// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/WordSegments.h"

#include "core/Trim.h"

namespace vantrel {

namespace {

// Joins tokens into words while holding one open word. A token that marks a boundary closes that
// word into a segment and opens the next, other tokens extend it, and the last word is closed
// after the loop.
struct Word {
    QString text;
    double start = 0;
    double end = 0;
    float confidenceSum = 0;
    int count = 0;
};

void close(const Word& word, QList<TranscriptSegment>& segments) {
    const QString text = trim::spacesAndTabs(word.text).toString();
    if (text.isEmpty())
        return;
    TranscriptSegment segment;
    segment.text = text;
    segment.startTime = word.start;
    segment.endTime = word.end;
    // The mean is taken per token: confidences 0.9 and 0.7 sum to 1.6 and give 0.8.
    if (word.count > 0)
        segment.confidence = double(word.confidenceSum / float(word.count));
    segments.append(segment);
}

} // namespace

QList<TranscriptSegment> wordSegments(const std::vector<TokenTiming>& tokens) {
    QList<TranscriptSegment> segments;
    Word word;
    for (const TokenTiming& token : tokens) {
        const bool boundary =
            token.text.startsWith(QStringLiteral("\u2581")) || token.text.startsWith(QLatin1Char(' '));
        const QString piece = boundary ? token.text.mid(1) : token.text;
        // With no text collected yet, as at the first token, there is nothing to close and the
        // token is added below.
        if (boundary && !word.text.isEmpty()) {
            close(word, segments);
            word = Word{piece, token.startTime, token.endTime, token.confidence, 1};
            continue;
        }
        if (word.text.isEmpty())
            word.start = token.startTime;
        word.text += piece;
        word.end = token.endTime;
        word.confidenceSum += token.confidence;
        ++word.count;
    }
    close(word, segments);
    return segments;
}

} // namespace vantrel
