// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeakerAttribution.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks how transcript segments are matched to speaker turns, both as a tag set on a segment and
// as rendered text with speaker labels. Qt Test calls a slot ending in _data first, then runs the
// slot it is named after once per row, and that slot fetches the columns by name. The turn and
// segment helpers build the input, with turns, segments and words placed on one shared timeline.
SpeakerSegment turn(const QString& speaker, double start, double end) {
    return {QUuid::createUuid(), speaker, start, end};
}

TranscriptSegment segment(const QString& text, double start, double end, QList<WordTiming> words = {},
                          std::optional<QString> tag = std::nullopt) {
    TranscriptSegment s;
    s.text = text;
    s.startTime = start;
    s.endTime = end;
    s.words = std::move(words);
    s.speakerTag = std::move(tag);
    return s;
}

} // namespace

class TestSpeakerAttribution : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tags_data() {
        // Values streamed into a row must match these columns in order and exact type, hence the
        // spelled-out QList and std::optional.
        QTest::addColumn<QList<SpeakerSegment>>("speakers");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<std::optional<QString>>("tag");
        // Both turns share 0.5 with the segment 1.0 to 2.0, so the tie goes to A.
        QTest::newRow("equal overlaps keep the earlier turn")
            << QList<SpeakerSegment>{turn("A", 0.0, 1.5), turn("B", 1.5, 2.0)} << 1.0 << 2.0
            << std::optional<QString>("A");
        QTest::newRow("the larger overlap wins") << QList<SpeakerSegment>{turn("A", 0.0, 1.2), turn("B", 1.2, 2.0)}
                                                 << 1.0 << 2.0 << std::optional<QString>("B");
        // A ends at 1.0 just as the segment starts; the overlap is zero and the expected tag is
        // absent.
        QTest::newRow("touching at an instant is no overlap")
            << QList<SpeakerSegment>{turn("A", 0.0, 1.0)} << 1.0 << 2.0 << std::optional<QString>();
    }

    void tags() {
        QFETCH(QList<SpeakerSegment>, speakers);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(std::optional<QString>, tag);
        // Starts with a stale tag so that a row expecting no tag proves the old one is cleared,
        // not merely left unset.
        const TranscriptSegment original = segment("text", start, end, {}, QStringLiteral("old"));
        const QList<TranscriptSegment> tagged = assignSpeakerTags({original}, speakers);
        QCOMPARE(tagged.size(), 1);
        QCOMPARE(tagged.first().speakerTag, tag);
        // Copying the original keeps its id, so the comparison shows that nothing but the tag
        // changed.
        TranscriptSegment expected = original;
        expected.speakerTag = tag;
        QCOMPARE(tagged.first(), expected);
    }

    // With no turns at all the old tag survives, unlike a turn list that merely fails to overlap,
    // which clears it.
    void noTurnsLeaveTagsAlone() {
        const QList<TranscriptSegment> segments{segment("a", 0, 1, {}, QStringLiteral("X"))};
        QCOMPARE(assignSpeakerTags(segments, {}), segments);
        QVERIFY(assignSpeakerTags({}, {turn("A", 0, 1)}).isEmpty());
    }

    void labelledTranscript_data() {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<QList<SpeakerSegment>>("speakers");
        QTest::addColumn<QString>("text");
        const QList<SpeakerSegment> xy{turn("X", 0.0, 2.0), turn("Y", 2.0, 3.0)};
        QTest::newRow("words become speaker paragraphs")
            << QList<TranscriptSegment>{segment("Hi there Yes", 0, 3,
                                                {{"Hi", 0.0, 0.5}, {" there", 0.5, 1.0}, {" Yes", 2.2, 2.6}})}
            << xy << QStringLiteral("Speaker 1: Hi there\n\nSpeaker 2: Yes");
        QTest::newRow("streamed token texts: the word-start marker reads as a space")
            << QList<TranscriptSegment>{segment(
                   "Hi there Yes", 0, 3, {{"▁Hi", 0.0, 0.5}, {"▁the", 0.5, 0.7}, {"re", 0.7, 1.0}, {"▁Yes", 2.2, 2.6}})}
            << xy << QStringLiteral("Speaker 1: Hi there\n\nSpeaker 2: Yes");
        // Numbers follow first appearance, not name order: Y speaks first and is Speaker 1 again
        // at 3.1. The segment text is empty, so the output must come from the words.
        QTest::newRow("a returning speaker keeps its label")
            << QList<TranscriptSegment>{segment("", 0, 4, {{"a", 0.0, 0.5}, {" b", 2.1, 2.5}, {" c", 3.1, 3.5}})}
            << QList<SpeakerSegment>{turn("Y", 0.0, 1.0), turn("X", 2.0, 3.0), turn("Y", 3.0, 4.0)}
            << QStringLiteral("Speaker 1: a\n\nSpeaker 2: b\n\nSpeaker 1: c");
        // The gap word's midpoint 1.5 lies 1.0 from both turn midpoints, 0.5 and 2.5, so X takes
        // it.
        QTest::newRow("a word in a gap goes to the nearest midpoint, the earlier of equals")
            << QList<TranscriptSegment>{segment("", 0, 3, {{"a", 0.2, 0.4}, {" gap", 1.4, 1.6}, {" b", 2.2, 2.4}})}
            << QList<SpeakerSegment>{turn("X", 0.0, 1.0), turn("Y", 2.0, 3.0)}
            << QStringLiteral("Speaker 1: a gap\n\nSpeaker 2: b");
        // The blank word falls in Y's turn and prints nothing, yet it still splits X's speech into
        // two paragraphs.
        QTest::newRow("a run of white space is dropped and does not join its neighbours")
            << QList<TranscriptSegment>{segment("", 0, 3, {{"a", 0.2, 0.4}, {" ", 1.2, 1.4}, {" b", 2.2, 2.4}})}
            << QList<SpeakerSegment>{turn("X", 0.0, 1.0), turn("Y", 1.0, 2.0), turn("X", 2.0, 3.0)}
            << QStringLiteral("Speaker 1: a\n\nSpeaker 1: b");
        // One segment without words switches the whole transcript to tags, even though "one" has
        // words. Raw speaker names then replace the numbered labels, and neighbours with the same
        // tag share a paragraph.
        QTest::newRow("a segment without words renders by tags, untagged under a dash")
            << QList<TranscriptSegment>{segment("one", 0.0, 1.0, {{"one", 0.0, 1.0}}), segment("two", 1.0, 2.0),
                                        segment("three", 5.0, 6.0)}
            << QList<SpeakerSegment>{turn("spk_a", 0.0, 2.0)} << QStringLiteral("spk_a: one two\n\n\u2014: three");
        // The empty middle segment keeps both of its separators, which gives two spaces.
        QTest::newRow("no turns: plain text whatever the words")
            << QList<TranscriptSegment>{segment("x", 0, 1, {{"x", 0, 1}}), segment("", 1, 2), segment("y", 2, 3)}
            << QList<SpeakerSegment>{} << QStringLiteral("x  y");
        QTest::newRow("no segments") << QList<TranscriptSegment>{} << xy << QString();
    }

    void labelledTranscript() {
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(QList<SpeakerSegment>, speakers);
        QFETCH(QString, text);
        QCOMPARE(speakerLabelledTranscript(segments, speakers), text);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerAttribution)
#include "TestSpeakerAttribution.moc"
