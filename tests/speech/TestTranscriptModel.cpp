// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/TranscriptSegment.h"
#include "speech/TranscriptionError.h"
#include "speech/TranscriptionEvent.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

// Pins down the value semantics of transcript segments, transcription errors and transcription
// events. Segments are checked for how their texts join, for fresh ids, and for equality and
// hashing that agree on what counts as a difference. Errors are followed from their factory
// through their description into a general Error, which an event can then carry as its payload.
// The metatype declarations let segments and errors travel through Qt Test data columns.
Q_DECLARE_METATYPE(vantrel::TranscriptSegment)
Q_DECLARE_METATYPE(vantrel::TranscriptionError)

namespace {

TranscriptSegment segmentWithText(const QString& text) {
    TranscriptSegment segment;
    segment.text = text;
    return segment;
}

// Leaves speakerTag unset, which the tag variants rely on to differ from it. The two words are
// needed too, since other variants edit index 0 and 1, swap them or drop the last. A second call
// yields a different id, so two results are never equal.
TranscriptSegment fullSegment() {
    TranscriptSegment segment;
    segment.text = QStringLiteral("chest pain since Tuesday");
    segment.startTime = 1.25;
    segment.endTime = 3.5;
    segment.confidence = 0.875;
    segment.words = {{QStringLiteral("chest"), 1.25, 1.6}, {QStringLiteral("pain"), 1.7, 2.0}};
    return segment;
}

} // namespace

class TestTranscriptModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joinedTextKeepsEverySeparator_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("empty list") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{"alone"} << QStringLiteral("alone");
        // Two separators surround the empty text: "x" + " " + "" + " " + "y". Skipping empty texts
        // would lose one of them.
        QTest::newRow("empty middle text") << QStringList{"x", "", "y"} << QStringLiteral("x  y");
        QTest::newRow("nothing trimmed") << QStringList{" a ", "b"} << QStringLiteral(" a  b");
        // Two texts have one separator between them, so the result is a single space rather than
        // an empty string.
        QTest::newRow("only empty texts") << QStringList{"", ""} << QStringLiteral(" ");
    }
    void joinedTextKeepsEverySeparator() {
        QFETCH(QStringList, texts);
        QFETCH(QString, joined);
        QList<TranscriptSegment> segments;
        for (const QString& text : texts)
            segments.append(segmentWithText(text));
        QCOMPARE(joinedTranscriptText(segments), joined);
    }

    // The texts match, so the id alone makes these two segments unequal.
    void newSegmentsGetFreshIds() {
        const TranscriptSegment a = segmentWithText(QStringLiteral("same"));
        const TranscriptSegment b = segmentWithText(QStringLiteral("same"));
        QVERIFY(!a.id.isNull());
        QVERIFY(a.id != b.id);
        QVERIFY(a != b);
    }

    void copiesAreEqualAndHashEqually() {
        const TranscriptSegment original = fullSegment();
        const TranscriptSegment copy = original;
        QCOMPARE(copy, original);
        // Hashes are comparable only under the same seed, so both calls pass 7.
        QCOMPARE(qHash(copy, 7), qHash(original, 7));
    }

    // Each variant differs from the full segment in one field; every field must take part in equality and hash.
    void everyFieldCounts_data() {
        QTest::addColumn<TranscriptSegment>("variant");
        QTest::addColumn<TranscriptSegment>("base");
        // Built once and copied for the variants, because a second fullSegment() would bring a new
        // id and make every row pass on that difference alone.
        const TranscriptSegment base = fullSegment();
        // Copies the base, id included, before applying the change, so the shared base stays
        // untouched for later rows.
        auto with = [&](auto change) {
            TranscriptSegment segment = base;
            change(segment);
            return segment;
        };
        QTest::newRow("id") << with([](TranscriptSegment& s) { s.id = QUuid::createUuid(); }) << base;
        QTest::newRow("text") << with([](TranscriptSegment& s) { s.text += QLatin1Char('.'); }) << base;
        QTest::newRow("start") << with([](TranscriptSegment& s) { s.startTime = 1.3; }) << base;
        QTest::newRow("end") << with([](TranscriptSegment& s) { s.endTime = 3.6; }) << base;
        // The base has no tag, so setting an empty one is already a change: the optional now holds
        // a value.
        QTest::newRow("empty speaker tag") << with([](TranscriptSegment& s) { s.speakerTag = QString(); }) << base;
        QTest::newRow("speaker tag") << with([](TranscriptSegment& s) { s.speakerTag = QStringLiteral("S1"); }) << base;
        QTest::newRow("confidence absent") << with([](TranscriptSegment& s) { s.confidence.reset(); }) << base;
        QTest::newRow("confidence 0") << with([](TranscriptSegment& s) { s.confidence = 0.0; }) << base;
        QTest::newRow("word text") << with([](TranscriptSegment& s) { s.words[1].text = QStringLiteral("gain"); })
                                   << base;
        QTest::newRow("word time") << with([](TranscriptSegment& s) { s.words[0].endTime = 1.61; }) << base;
        QTest::newRow("fewer words") << with([](TranscriptSegment& s) { s.words.removeLast(); }) << base;
        // Same words in another order, so a hash that merely summed the word hashes would fail
        // here.
        QTest::newRow("word order") << with([](TranscriptSegment& s) { s.words.swapItemsAt(0, 1); }) << base;
    }
    void everyFieldCounts() {
        QFETCH(TranscriptSegment, variant);
        QFETCH(TranscriptSegment, base);
        QVERIFY(variant != base);
        // Stricter than the usual hash contract, which allows unequal values to collide. A field
        // left out of qHash would show up here even if operator== still compared it.
        QVERIFY(qHash(variant, 0) != qHash(base, 0));
    }

    void absentAndEmptySpeakerTagsDiffer() {
        TranscriptSegment tagged = segmentWithText(QStringLiteral("a"));
        // Copied before the tag is set so that both share one id; otherwise the ids would hide
        // whether the tag matters.
        TranscriptSegment untagged = tagged;
        tagged.speakerTag = QString();
        QVERIFY(tagged != untagged);
        QVERIFY(qHash(tagged) != qHash(untagged));
    }

    void errorDescriptionNamesTheCase_data() {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("description");
        // A case with a detail reads as its name, a colon and the detail; audioFormatUnsupported
        // takes no detail and gives the bare name.
        QTest::newRow("not implemented") << TranscriptionError::notImplemented(QStringLiteral("no diarisation"))
                                         << QStringLiteral("notImplemented: no diarisation");
        QTest::newRow("model load") << TranscriptionError::modelLoadFailed(QStringLiteral("missing encoder"))
                                    << QStringLiteral("modelLoadFailed: missing encoder");
        QTest::newRow("format") << TranscriptionError::audioFormatUnsupported()
                                << QStringLiteral("audioFormatUnsupported");
    }
    void errorDescriptionNamesTheCase() {
        QFETCH(TranscriptionError, error);
        QFETCH(QString, description);
        QCOMPARE(error.description(), description);
        // The conversion must keep the description as the message, and the result must not count
        // as a cancellation, so callers can tell a failure from a deliberate stop.
        const Error carried = error.toError();
        QCOMPARE(carried.message, description);
        QVERIFY(!carried.isCancellation());
    }

    void eventsCarryTheirPayload() {
        const TranscriptSegment segment = fullSegment();
        const Error failure = TranscriptionError::modelLoadFailed(QStringLiteral("gone")).toError();

        const TranscriptionEvent partial = TranscriptionEvent::partial(QStringLiteral("chest pa"));
        QCOMPARE(partial.kind(), TranscriptionEvent::Kind::partial);
        QCOMPARE(partial.partialText(), QStringLiteral("chest pa"));

        const TranscriptionEvent confirmed = TranscriptionEvent::finalSegment(segment);
        QCOMPARE(confirmed.kind(), TranscriptionEvent::Kind::final);
        QCOMPARE(confirmed.segment(), segment);
        // The segment has text, but a final event does not offer it as partial text; that accessor
        // gives an empty string here.
        QCOMPARE(confirmed.partialText(), QString());

        const TranscriptionEvent error = TranscriptionEvent::failure(failure);
        QCOMPARE(error.kind(), TranscriptionEvent::Kind::error);
        QCOMPARE(error.error(), failure);

        QCOMPARE(TranscriptionEvent::vadStart().kind(), TranscriptionEvent::Kind::vadStart);
        QCOMPARE(TranscriptionEvent::vadEnd().kind(), TranscriptionEvent::Kind::vadEnd);
        // Neither event is given a payload, so the kind has to take part in equality.
        QVERIFY(TranscriptionEvent::vadStart() != TranscriptionEvent::vadEnd());
        // An empty partial text must not make the event equal to one of another kind.
        QVERIFY(TranscriptionEvent::partial(QString()) != TranscriptionEvent::vadStart());
    }
};

QTEST_GUILESS_MAIN(TestTranscriptModel)
#include "TestTranscriptModel.moc"
