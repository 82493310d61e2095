// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeakerAttribution.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantrel {

namespace {

// Matches transcript times with speaker turns by the seconds they share; spans that do not meet
// give 0, not a negative number. Tagging a segment takes the best overlap and may find none, while
// labelling a word falls back to the nearest turn, so each word gets a speaker. The labelled
// transcript is built word by word when the segments all carry word timings; otherwise whole
// segments are tagged first and then grouped by tag.
double overlap(const SpeakerSegment& speaker, double start, double end) {
    return std::max(0.0, std::min(speaker.endTime, end) - std::max(speaker.startTime, start));
}

// The turn with the largest positive overlap; the first of equals.
std::optional<QString> mostOverlapping(const QList<SpeakerSegment>& speakers, double start, double end) {
    const SpeakerSegment* best = nullptr;
    double bestOverlap = 0;
    for (const SpeakerSegment& speaker : speakers) {
        const double amount = overlap(speaker, start, end);
        // Because the comparison is strict and starts at 0, a turn that merely touches the span
        // does not match. For the span 2.0 to 4.0, turns 1.0 to 2.5 and 2.5 to 5.0 share 0.5 and
        // 1.5 seconds, so the second wins.
        if (amount > bestOverlap) {
            best = &speaker;
            bestOverlap = amount;
        }
    }
    return best ? std::optional<QString>(best->speakerId) : std::nullopt;
}

// Needs at least one turn: the most overlapping one, else the one whose midpoint is nearest.
QString speakerForSpan(const QList<SpeakerSegment>& speakers, double start, double end) {
    if (std::optional<QString> speaker = mostOverlapping(speakers, start, end))
        return *speaker;
    // A word of zero length also ends up here, as it overlaps nothing. A word from 2.0 to 2.5 has
    // its middle at 2.25; turns with midpoints 0.5 and 5.0 lie 1.75 and 2.75 away, so the first is
    // chosen.
    const double middle = (start + end) / 2;
    const SpeakerSegment* nearest = &speakers.first();
    for (const SpeakerSegment& speaker : speakers) {
        if (std::abs((speaker.startTime + speaker.endTime) / 2 - middle) <
            std::abs((nearest->startTime + nearest->endTime) / 2 - middle))
            nearest = &speaker;
    }
    return nearest->speakerId;
}

QString speakerLabel(const QString& speakerId, QHash<QString, QString>& labels) {
    auto known = labels.constFind(speakerId);
    if (known != labels.constEnd())
        return *known;
    // The size is read before the insert, so the first speaker gets 1; one who returns later finds
    // the same number again.
    const QString label = QStringLiteral("Speaker %1").arg(labels.size() + 1);
    labels.insert(speakerId, label);
    return label;
}

QString tagLabelledTranscript(const QList<TranscriptSegment>& segments) {
    if (segments.isEmpty())
        return {};
    if (std::none_of(segments.begin(), segments.end(), [](const auto& s) { return s.speakerTag.has_value(); }))
        return joinedTranscriptText(segments);
    QStringList paragraphs;
    QString currentLabel;
    QStringList texts;
    auto close = [&] {
        if (!texts.isEmpty())
            paragraphs << currentLabel + QStringLiteral(": ") + texts.join(QLatin1Char(' '));
        texts.clear();
    };
    for (const TranscriptSegment& segment : segments) {
        const QString label = segment.speakerTag.value_or(QStringLiteral("\u2014"));
        // Must run before currentLabel changes, since close() heads the paragraph with the old
        // label.
        if (!texts.isEmpty() && label != currentLabel)
            close();
        currentLabel = label;
        texts << segment.text;
    }
    close();
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

QList<TranscriptSegment> assignSpeakerTags(QList<TranscriptSegment> segments, const QList<SpeakerSegment>& speakers) {
    if (speakers.isEmpty())
        return segments;
    for (TranscriptSegment& segment : segments)
        segment.speakerTag = mostOverlapping(speakers, segment.startTime, segment.endTime);
    return segments;
}

QString speakerLabelledTranscript(const QList<TranscriptSegment>& segments, const QList<SpeakerSegment>& speakers) {
    if (speakers.isEmpty())
        return joinedTranscriptText(segments);
    if (segments.isEmpty())
        return {};
    // A single segment without words sends the whole transcript down the tag path, where
    // paragraphs are headed by the speaker ids themselves, not by numbered labels.
    const bool everyHasWords =
        std::all_of(segments.begin(), segments.end(), [](const auto& s) { return !s.words.isEmpty(); });
    if (!everyHasWords)
        return tagLabelledTranscript(assignSpeakerTags(segments, speakers));

    QHash<QString, QString> labels;
    QStringList paragraphs;
    QString runSpeaker;
    QString runText;
    bool inRun = false;
    auto close = [&] {
        const QString text = runText.trimmed();
        // The label is asked for only once the run is known to have text, so a blank run uses up
        // no speaker number.
        if (inRun && !text.isEmpty())
            paragraphs << speakerLabel(runSpeaker, labels) + QStringLiteral(": ") + text;
        runText.clear();
    };
    for (const TranscriptSegment& segment : segments) {
        for (const WordTiming& word : segment.words) {
            const QString speaker = speakerForSpan(speakers, word.startTime, word.endTime);
            if (inRun && speaker != runSpeaker)
                close();
            runSpeaker = speaker;
            inRun = true;
            // The recogniser's word-start marker reads as the space it stands for.
            runText += QString(word.text).replace(QChar(0x2581), QLatin1Char(' '));
        }
    }
    // No change of speaker follows the last run, so it is closed here.
    close();
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace vantrel
