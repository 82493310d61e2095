// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsKeys.h"
#include "platform/AudioFileDecoder.h"
#include "support/DeliveredEvents.h"
#include "support/SpeechSamples.h"
#include "workspace/ControllerHarness.h"

#include <QFile>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

// Runs the dictation controller over scripted audio, recogniser and diariser, and checks how
// speaker labels reach the session and the history. Audio and final segments go in through the
// harness, the diariser answers with scripted turns, and the tests read back tags, status texts,
// log lines, the "Diarized" version and the saved snapshots. The same is done for imported files.
// Other tests cover a diariser that fails or comes late, recordings over the length limit, and
// attempts to switch patients while work is still unsaved.
Q_DECLARE_METATYPE(std::optional<Error>)

namespace {

// 4,096 samples are 0.256 s at 16 kHz. The value differs from the 0.2 used for a second buffer, so
// the two can be told apart.
const std::vector<float> kBuffer(4096, 0.1f);

TranscriptSegment word(const QString& text, double start, double end) { return segment(text, start, end); }

/// Two lines of a consultation, the doctor's and then the patient's.
const QList<TranscriptSegment> kWords{word(QStringLiteral("Good"), 0.0, 0.4), word(QStringLiteral("morning"), 0.5, 0.9),
                                      word(QStringLiteral("Morning"), 1.2, 1.6),
                                      word(QStringLiteral("doctor"), 1.7, 2.0)};

/// Speaker attribution on, with the diariser's work taking 1.5 s on the harness clock.
void enableDiarization(ControllerHarness& h) {
    // Must come before the start or import, since that is when the controller prepares a diariser.
    h.session.setDiarizationEnabled(true);
    // The hook runs just before the diariser answers, with success or failure, so both outcomes
    // measure exactly 1.50 s. A test that sets its own `onDiarize` afterwards replaces this one
    // and its 1.5 s.
    h.diarizer->onDiarize = [&h] { h.clock.advanceMs(1500); };
}

/// Replaces the harness's controller with one that diarises at most `limitSamples`.
void limitCapturedAudio(ControllerHarness& h, qsizetype limitSamples) {
    // To be called before anything is started, as the replaced controller takes its own state with
    // it. Session, provider, diariser and counters are the harness's and carry over.
    DictationController::Services services = h.services();
    services.capturedAudioLimitSamples = limitSamples;
    h.controller = std::make_unique<DictationController>(h.session, services);
}

bool importFile(ControllerHarness& h, const QString& path) {
    bool done = false;
    // `done` tells that the import ended, not that it worked: a failed or refused one calls it as
    // well. Callers check the session's status for the outcome.
    h.controller->importAudio(path, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 10000);
}

// speakerTurn() gives each turn a fresh id, so equal lists prove that the very same turns were
// kept, in the same order.
QList<QUuid> turnIds(const QList<SpeakerSegment>& turns) {
    QList<QUuid> ids;
    for (const SpeakerSegment& turn : turns)
        ids.append(turn.id);
    return ids;
}

// A segment without a speaker becomes a null string, which compares equal to the "" in the
// expected lists.
QStringList tags(const QList<TranscriptSegment>& segments) {
    QStringList result;
    for (const TranscriptSegment& segment : segments)
        result.append(segment.speakerTag.value_or(QString()));
    return result;
}

} // namespace

/// Speaker attribution in the controller: the diariser's preparation, the diarised stop and the import with speakers.
class TestControllerDiarization : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void diarizerPreparation_data();
    void diarizerPreparation();
    void stopWhileTheDiarizerIsPreparedKeepsTheMicrophoneOff();
    void diarizationAfterStop_data();
    void diarizationAfterStop();
    void stopWithoutAudioDiarizesNothing();
    void tooLongRecordingIsNotDiarized();
    void importWithSpeakers_data();
    void importWithSpeakers();
    void importWithSpeakersShowsHowFarRecognitionHasCome();
    void importWithoutAPreparedDiarizerTakesThePlainPath();
    void anotherPatientWaitsUntilTheWorkAfterStopOrImportIsSaved_data();
    void anotherPatientWaitsUntilTheWorkAfterStopOrImportIsSaved();
};

void TestControllerDiarization::diarizerPreparation_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<std::optional<Error>>("failure");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("keepsAudio");

    // The empty log line means that none is checked in this row.
    QTest::newRow("switched off") << false << std::optional<Error>() << QStringLiteral("Disabled") << QString()
                                  << false;
    QTest::newRow("prepared") << true << std::optional<Error>() << QStringLiteral("Diarizer ready")
                              << QStringLiteral("Diarizer ready in 0.25 s") << true;
    QTest::newRow("preparation fails")
        << true << std::optional<Error>(Error::failure(QStringLiteral("modelLoadFailed: no diariser here")))
        << QStringLiteral("Diarizer load failed")
        << QStringLiteral("Diarizer load failed — disabling: modelLoadFailed: no diariser here") << false;
}

// Starts two recordings in a row. The first shows what the preparation left behind and whether its
// audio is diarised; the second shows whether the diariser is asked for again.
void TestControllerDiarization::diarizerPreparation() {
    QFETCH(bool, enabled);
    QFETCH(std::optional<Error>, failure);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(bool, keepsAudio);

    ControllerHarness h;
    h.session.setDiarizationEnabled(enabled);
    // Set before the start, because the preparation is part of it.
    h.diarizerLoadFailure = failure;
    QVERIFY(h.startRecording());
    // The recording runs whatever became of the diariser.
    QVERIFY(h.audio.isRunning());
    QCOMPARE(h.session.diarizationStatus(), status);
    QCOMPARE(h.diarizerLoads, enabled ? 1 : 0);
    QCOMPARE(h.logged(QStringLiteral("Loading offline diarizer")), enabled);
    if (!logLine.isEmpty())
        QVERIFY(h.logged(logLine));
    // A failed preparation leaves no diariser and also switches the session's setting off, which
    // is why the second start below does not try again.
    QCOMPARE(h.controller->hasDiarizer(), enabled && !failure);
    QCOMPARE(h.session.diarizationEnabled(), enabled && !failure);
    QCOMPARE(h.session.diarizationModelLoadSeconds(), enabled && !failure ? std::optional<double>(0.25) : std::nullopt);

    h.audio.deliver(kBuffer);
    QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
    QVERIFY(h.run(&DictationController::stop));
    QCOMPARE(h.diarizer->calls, keepsAudio ? 1 : 0);

    // The diariser is prepared once and kept; a failed preparation is not retried.
    QVERIFY(h.startRecording());
    // No buffer is delivered this time, so the stop has nothing to diarise and only the number of
    // preparations is in question.
    QVERIFY(h.run(&DictationController::stop));
    QCOMPARE(h.diarizerLoads, enabled ? 1 : 0);
}

// A start goes through several waits. Here Stop comes during the last of them, when the session
// already counts as recording but the microphone has not been opened. The late answer must then
// end the start without opening it.
void TestControllerDiarization::stopWhileTheDiarizerIsPreparedKeepsTheMicrophoneOff() {
    ControllerHarness h;
    h.session.setDiarizationEnabled(true);
    h.diarizerLoadHangs = true;
    bool started = false;
    // Called directly and not through run(), which would wait for a completion that comes only
    // once the hanging preparation is answered.
    h.controller->start([&started] { started = true; });
    QTRY_VERIFY(h.pendingDiarizerLoad);
    QVERIFY(h.session.isRecording());
    QVERIFY(!started);

    QVERIFY(h.run(&DictationController::stop));
    QVERIFY(!h.session.isRecording());
    QVERIFY(!h.controller->hasOpenStream());
    h.pendingDiarizerLoad();
    // Checked without waiting: the start's completion has to run inside the late answer itself, so
    // that its caller is not left hanging.
    QVERIFY(started);
    QCOMPARE(h.audio.startCount, 0);
    QVERIFY(!h.logged(QStringLiteral("AudioCapture started")));
    // The diariser that came too late for this recording is still kept for the next one.
    QCOMPARE(h.session.diarizationStatus(), QStringLiteral("Diarizer ready"));
}

void TestControllerDiarization::diarizationAfterStop_data() {
    QTest::addColumn<QList<SpeakerSegment>>("turns");
    QTest::addColumn<std::optional<Error>>("failure");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("version");

    // The turns meet at 1.1 s, in the pause between the two segments (0.0 to 0.9 and 1.2 to 2.0),
    // so each segment lies wholly within one turn.
    const QList<SpeakerSegment> twoSpeakers{speakerTurn(QStringLiteral("S1"), 0.0, 1.1),
                                            speakerTurn(QStringLiteral("S2"), 1.1, 2.2)};
    QTest::newRow("two speakers") << twoSpeakers << std::optional<Error>() << QStringLiteral("Diarized — 2 speakers")
                                  << QStringLiteral("Diarization done in 1.50 s — 2 speaker(s)")
                                  << QStringList{"S1", "S2"}
                                  << QStringLiteral("S1: Good morning.\n\nS2: Morning, doctor.");
    // Neighbouring segments of one speaker share a single paragraph and one label.
    QTest::newRow("one speaker") << QList<SpeakerSegment>{speakerTurn(QStringLiteral("S1"), 0.0, 2.2)}
                                 << std::optional<Error>() << QStringLiteral("Diarized — 1 speaker")
                                 << QStringLiteral("Diarization done in 1.50 s — 1 speaker(s)")
                                 << QStringList{"S1", "S1"} << QStringLiteral("S1: Good morning. Morning, doctor.");
    // The turn from 5.0 to 6.0 s overlaps neither segment. The speaker is still counted in the
    // status, but no segment gets a tag and no version is made.
    QTest::newRow("turns beside the speech")
        << QList<SpeakerSegment>{speakerTurn(QStringLiteral("S1"), 5.0, 6.0)} << std::optional<Error>()
        << QStringLiteral("Diarized — 1 speaker") << QStringLiteral("Diarization done in 1.50 s — 1 speaker(s)")
        << QStringList{"", ""} << QString();
    // An answer without turns is a success with 0 speakers and must not read as a failure.
    QTest::newRow("no turns") << QList<SpeakerSegment>{} << std::optional<Error>()
                              << QStringLiteral("Diarized — 0 speakers")
                              << QStringLiteral("Diarization done in 1.50 s — 0 speaker(s)") << QStringList{"", ""}
                              << QString();
    QTest::newRow("diariser fails") << QList<SpeakerSegment>{}
                                    << std::optional<Error>(Error::failure(QStringLiteral("the diariser stopped")))
                                    << QStringLiteral("Diarization failed")
                                    << QStringLiteral("Diarization failed: the diariser stopped") << QStringList{"", ""}
                                    << QString();
}

void TestControllerDiarization::diarizationAfterStop() {
    QFETCH(QList<SpeakerSegment>, turns);
    QFETCH(std::optional<Error>, failure);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(QStringList, tags);
    QFETCH(QString, version);

    ControllerHarness h;
    enableDiarization(h);
    // Switched on so that the log shows which way the stop went: the line "Auto-enhance on stop"
    // appears in the rows that produce no version and is absent in the others.
    h.settings.setValue(SettingsKeys::autoEnhanceOnStop, true);
    h.diarizer->turns = failure ? Result<QList<SpeakerSegment>>(*failure) : Result<QList<SpeakerSegment>>(turns);
    QVERIFY(h.startRecording());
    h.audio.deliver(kBuffer);
    // A different value in the second buffer lets the check on the last sample prove that the
    // buffers arrived in order.
    h.audio.deliver(std::vector<float>(4096, 0.2f));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Good morning."), 0.0, 0.9)));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Morning, doctor."), 1.2, 2.0)));
    // Both segments must have reached the session before the stop, or the tags would be compared
    // against a shorter list.
    QTRY_COMPARE(h.session.recordedSegments().size(), 2);
    QTRY_COMPARE(h.stream()->received.size(), 2 * kBuffer.size());
    QVERIFY(h.run(&DictationController::stop));
    QVERIFY(test::processEventsUntilQuiet());

    // Every sample of the recording went to the diariser, once; the clinician saw an idle session meanwhile.
    QCOMPARE(h.diarizer->calls, 1);
    QCOMPARE(h.diarizer->received.size(), 2 * kBuffer.size());
    QCOMPARE(h.diarizer->received.back(), 0.2f);
    QVERIFY(h.logged(QStringLiteral("Running diarizer over 8192 frames")));
    QCOMPARE(h.session.diarizationStatus(), status);
    QVERIFY(h.logged(logLine));
    // Holds in the failing row too, since a failed run is timed like any other.
    QCOMPARE(h.session.diarizationDurationSeconds(), std::optional<double>(1.5));
    // The `::` is needed because the fetched column `tags` hides the function of that name.
    QCOMPARE(::tags(h.session.recordedSegments()), tags);
    // Turns are kept even where they match no speech, as in the row with the turn at 5.0 s; after
    // a failure there are none.
    QCOMPARE(turnIds(h.session.speakerSegments()), failure ? QList<QUuid>() : turnIds(turns));
    // Labels go into the version alone. The transcript stays as it was dictated, in every row.
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Good morning. Morning, doctor."));

    // The dictation is saved before the attribution and that same item updated after it, with what the
    // diarisation added; a "Diarized" version keeps the automatic enhance away.
    QCOMPARE(h.history.upserts.size(), 2);
    QVERIFY(h.history.upserts.first().versions.isEmpty());
    QCOMPARE(h.history.upserts.last().id, h.history.upserts.first().id);
    // Without a version the automatic enhance takes its turn, and nothing further is to be
    // checked.
    if (version.isEmpty()) {
        QVERIFY(h.session.versions().isEmpty());
        QVERIFY(h.logged(QStringLiteral("Auto-enhance on stop")));
        return;
    }
    QCOMPARE(h.session.versions().size(), 1);
    const TranscriptVersion& diarized = h.session.versions().first();
    QCOMPARE(diarized.title, QStringLiteral("Diarized"));
    QCOMPARE(diarized.body, version);
    QCOMPARE(diarized.modelId, std::optional<QString>(QStringLiteral("scripted-offline-diarizer")));
    QVERIFY(!diarized.kind.has_value());
    // The new version is selected at once, so the labelled text is what is shown.
    QCOMPARE(h.session.selectedVersionId(), std::optional<QUuid>(diarized.id));
    QCOMPARE(h.history.upserts.last().versions, h.session.versions());
    QVERIFY(!h.logged(QStringLiteral("Auto-enhance on stop")));
}

// A recording with no samples never reaches the diariser. The status therefore stays as the
// preparation left it, and no duration is recorded.
void TestControllerDiarization::stopWithoutAudioDiarizesNothing() {
    ControllerHarness h;
    enableDiarization(h);
    QVERIFY(h.startRecording());
    QVERIFY(h.run(&DictationController::stop));
    QCOMPARE(h.diarizer->calls, 0);
    QCOMPARE(h.session.diarizationStatus(), QStringLiteral("Diarizer ready"));
    QVERIFY(!h.session.diarizationDurationSeconds().has_value());
}

void TestControllerDiarization::tooLongRecordingIsNotDiarized() {
    ControllerHarness h;
    enableDiarization(h);
    // 960,000 samples, one minute at 16 kHz, so that crossing the limit takes few buffers.
    limitCapturedAudio(h, 16000 * 60);
    QVERIFY(h.startRecording());
    // 960,000 / 4,096 is 234 in whole numbers, and one more makes 235 buffers or 962,560 samples,
    // 2,560 over the limit.
    const int buffers = 16000 * 60 / 4096 + 1;
    for (int i = 0; i < buffers; ++i)
        h.audio.deliver(kBuffer);
    // The limit concerns the copy kept for the diariser; the recogniser still gets every sample.
    QTRY_COMPARE(h.stream()->received.size(), size_t(buffers) * kBuffer.size());
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("A long consultation."), 0.0, 61.0)));
    QTRY_COMPARE(h.session.recordedSegments().size(), 1);
    QVERIFY(h.run(&DictationController::stop));

    QCOMPARE(h.diarizer->calls, 0);
    QCOMPARE(h.session.diarizationStatus(), QStringLiteral("Diarization skipped — recording over 1 min"));
    QVERIFY(h.logged(QStringLiteral("Diarization skipped: the recording is longer than the 1-minute limit for "
                                    "speaker attribution")));
    QVERIFY(h.session.versions().isEmpty());
    // One save only: with no attribution there is nothing to update the item with.
    QCOMPARE(h.history.upserts.size(), 1);

    // The next, shorter recording is diarised again.
    QVERIFY(h.startRecording());
    h.audio.deliver(kBuffer);
    QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
    QVERIFY(h.run(&DictationController::stop));
    QCOMPARE(h.diarizer->calls, 1);
}

void TestControllerDiarization::importWithSpeakers_data() {
    QTest::addColumn<double>("fileSeconds"); // 0: not an audio file
    QTest::addColumn<QList<TranscriptSegment>>("words");
    QTest::addColumn<QString>("recognitionFailure");
    QTest::addColumn<std::optional<Error>>("diarizerFailure");
    QTest::addColumn<QString>("transcriptionStatus");
    QTest::addColumn<QString>("diarizationStatus");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("diarises");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("version");

    const QString transcribed = QStringLiteral("Imported file transcribed");
    const QString ready = QStringLiteral("Diarizer ready");
    // One empty tag for each of the four words, which also shows that the word-by-word result was
    // kept.
    const QStringList untagged(kWords.size(), QString());
    // "morning" ends at 0.9 and "Morning" starts at 1.2, so the change of speaker at 1.1 s splits
    // the four words two and two. The words carry no punctuation, hence none in the version.
    QTest::newRow("two speakers") << 2.5 << kWords << QString() << std::optional<Error>() << transcribed
                                  << QStringLiteral("Diarized — 2 speakers")
                                  << QStringLiteral("File diarization done — 2 speaker(s)") << true
                                  << QStringList{"S1", "S1", "S2", "S2"}
                                  << QStringLiteral("S1: Good morning\n\nS2: Morning doctor");
    QTest::newRow("diariser fails: the plain transcript stays")
        << 2.5 << kWords << QString() << std::optional<Error>(Error::failure(QStringLiteral("the diariser stopped")))
        << transcribed << QStringLiteral("Diarization failed")
        << QStringLiteral("File diarization failed — keeping plain transcript: the diariser stopped") << true
        << untagged << QString();
    // Recognised from the file as it is decoded, as without speaker labels: one plain segment.
    QTest::newRow("too long to diarise: the plain transcript stays")
        << 61.0 << kWords << QString() << std::optional<Error>() << transcribed
        << QStringLiteral("Diarization skipped — recording over 1 min")
        << QStringLiteral(
               "Diarization skipped: the recording is longer than the 1-minute limit for speaker attribution")
        << false << QStringList{QString()} << QString();
    // The diariser is ready but is not run, as there would be no words to label.
    QTest::newRow("no words") << 2.5 << QList<TranscriptSegment>() << QString() << std::optional<Error>()
                              << QStringLiteral("No speech found in file") << ready
                              << QStringLiteral("Import produced no transcript") << false << QStringList() << QString();
    QTest::newRow("recogniser fails") << 2.5 << kWords << QStringLiteral("the recogniser stopped")
                                      << std::optional<Error>() << QStringLiteral("Import failed") << ready
                                      << QStringLiteral("Import failed: the recogniser stopped") << false
                                      << QStringList() << QString();
    // The log line is left empty here and filled in by the test, which asks the decoder for its
    // message.
    QTest::newRow("not an audio file") << 0.0 << kWords << QString() << std::optional<Error>()
                                       << QStringLiteral("Import failed") << ready << QString() << false
                                       << QStringList() << QString();
}

// Puts a note on screen, imports a file over it and checks what became of both. The recogniser has
// a word-by-word and a whole-file answer scripted at once, so the shape of the result tells which
// way the import took: four segments or one.
void TestControllerDiarization::importWithSpeakers() {
    QFETCH(double, fileSeconds);
    QFETCH(QList<TranscriptSegment>, words);
    QFETCH(QString, recognitionFailure);
    QFETCH(std::optional<Error>, diarizerFailure);
    QFETCH(QString, transcriptionStatus);
    QFETCH(QString, diarizationStatus);
    QFETCH(QString, logLine);
    QFETCH(bool, diarises);
    QFETCH(QStringList, tags);
    QFETCH(QString, version);

    ControllerHarness h;
    enableDiarization(h);
    limitCapturedAudio(h, 16000 * 60);
    const QString path = h.dir.filePath(QStringLiteral("consultation.wav"));
    if (fileSeconds > 0) {
        QVERIFY(SpeechSamples::writeSilenceWav(path, fileSeconds));
    } else {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a recording\n") > 0);
        // Closed first, so the text is written out before the decoder reads the file.
        text.close();
        // The decoder's own sentence is what the clinician reads.
        logLine = QStringLiteral("Import failed: ") + AudioFileDecoder::decode(path).error().message;
    }
    h.provider->wordsResult = recognitionFailure.isEmpty()
                                  ? Result<QList<TranscriptSegment>>(words)
                                  : Result<QList<TranscriptSegment>>(Error::failure(recognitionFailure));
    h.diarizer->turns =
        diarizerFailure
            ? Result<QList<SpeakerSegment>>(*diarizerFailure)
            : Result<QList<SpeakerSegment>>(QList<SpeakerSegment>{speakerTurn(QStringLiteral("S1"), 0.0, 1.1),
                                                                  speakerTurn(QStringLiteral("S2"), 1.1, 2.2)});
    TranscriptSegment wholeFile;
    wholeFile.text = QStringLiteral("Good morning Morning doctor");
    // The same text as the four words joined, so one transcript check serves both ways; the number
    // of segments tells them apart.
    h.provider->batchResult = BatchTranscription{{wholeFile}, QStringLiteral("en"), h.provider->id()};
    // Stands for unsaved work that the import is about to replace.
    h.session.setTranscriptText(QStringLiteral("Previous patient's note."));
    QVERIFY(importFile(h, path));

    // The 61 s file is over the one-minute limit. The file that is no audio has 0 s and falls on
    // the other side, where it hands over 0 samples.
    const bool attributable = fileSeconds <= 60;
    const bool recognised = transcriptionStatus == QStringLiteral("Imported file transcribed");
    QCOMPARE(h.session.transcriptionStatus(), transcriptionStatus);
    QCOMPARE(h.session.diarizationStatus(), diarizationStatus);
    QVERIFY2(h.logged(logLine), qPrintable(logLine));
    QVERIFY(!h.session.isProcessing());
    QVERIFY(!h.controller->isMemoryPollRunning());
    // The recogniser and the diariser both hear the whole file; a file too long to attribute is never
    // decoded whole, so no samples reach the recogniser from here.
    QCOMPARE(h.provider->wordSamples, attributable ? size_t(fileSeconds * 16000) : 0);
    QCOMPARE(h.diarizer->calls, diarises ? 1 : 0);
    if (diarises) {
        // 2.5 s at 16,000 samples a second are the 40,000 frames in the log line below.
        QCOMPARE(h.diarizer->received.size(), size_t(fileSeconds * 16000));
        QVERIFY(h.logged(QStringLiteral("Running diarizer over 40000 frames")));
        QCOMPARE(h.session.diarizationDurationSeconds(), std::optional<double>(1.5));
    }
    // After a failed or empty import the session is blank: the previous note is in the history and
    // is not put back on screen.
    QCOMPARE(h.session.transcriptText(), recognised ? QStringLiteral("Good morning Morning doctor") : QString());
    QCOMPARE(::tags(h.session.recordedSegments()), tags);
    // The note on screen was saved before the import replaced it, whatever the import then brought.
    QCOMPARE(h.history.upserts.size(), recognised ? 2 : 1);
    QCOMPARE(h.history.upserts.first().transcriptText, QStringLiteral("Previous patient's note."));
    // The import gets an item of its own and must not overwrite the previous patient's.
    if (recognised)
        QVERIFY(h.history.upserts.last().id != h.history.upserts.first().id);
    if (version.isEmpty()) {
        QVERIFY(h.session.versions().isEmpty());
        return;
    }
    QCOMPARE(h.session.versions().size(), 1);
    QCOMPARE(h.session.versions().first().title, QStringLiteral("Diarized"));
    QCOMPARE(h.session.versions().first().body, version);
    QCOMPARE(h.session.selectedVersionId(), std::optional<QUuid>(h.session.versions().first().id));
    // Unlike a stop, which saves before and after the attribution, the import is saved once, with
    // the version already in it.
    QCOMPARE(h.history.upserts.last().versions, h.session.versions());
}

// The chip follows the recognition of the words; while the speakers are found after it, it keeps the whole and
// claims no time left, however long that takes.
void TestControllerDiarization::importWithSpeakersShowsHowFarRecognitionHasCome() {
    using Shown = std::optional<SessionStore::FileImportProgress>;
    using P = SessionStore::FileImportProgress;
    ControllerHarness h;
    enableDiarization(h);
    const QString path = h.dir.filePath(QStringLiteral("consultation.wav"));
    QVERIFY(SpeechSamples::writeSilenceWav(path, 2.5));
    h.provider->wordsResult = kWords;
    // Half the audio in 15 s, the rest in 15 s more.
    h.provider->batchProgress = {{0, 2.5}, {1.25, 2.5}, {2.5, 2.5}};
    const QList<int> msBefore{0, 15000, 15000};
    qsizetype next = 0;
    // Runs before each report is passed on, so the time has gone by when the controller works out
    // what is left. Past the end of the list value() gives 0, and the clock stands still.
    h.provider->onProgress = [&](const TranscriptionProgress&) { h.clock.advanceMs(msBefore.value(next++)); };
    // Two layers: the outer one tells whether the diariser ran at all, the inner one whether
    // progress was shown at that moment.
    std::optional<Shown> shownWhileDiarizing;
    h.diarizer->onDiarize = [&] {
        shownWhileDiarizing = h.session.fileImportProgress();
        // A whole minute of diarising. An estimate still running on the clock would show up as a
        // further entry in `seen`.
        h.clock.advanceMs(60000);
    };
    QList<Shown> seen;
    connect(&h.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::fileImportProgress)
            seen.append(h.session.fileImportProgress());
    });
    QVERIFY(importFile(h, path));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Imported file transcribed"));
    // Half the audio took 15 s, so 15 s are left at 0.5 and 0 at the end. The time left is then
    // dropped while the speakers are found, and the progress is cleared when the import is over.
    QCOMPARE(seen, (QList<Shown>{P{0, {}}, P{0.5, 15.0}, P{1, 0.0}, P{1, {}}, std::nullopt}));
    QVERIFY(shownWhileDiarizing.has_value());
    QCOMPARE(*shownWhileDiarizing, Shown(P{1, {}}));
}

void TestControllerDiarization::importWithoutAPreparedDiarizerTakesThePlainPath() {
    ControllerHarness h;
    h.session.setDiarizationEnabled(true);
    h.diarizerLoadFailure = Error::failure(QStringLiteral("modelLoadFailed: no diariser here"));
    BatchTranscription batch;
    batch.segments = {segment(QStringLiteral("Good morning, doctor."), 0, 2)};
    h.provider->batchResult = batch;
    // The file is never written. The plain way hands its path to the recogniser, and the scripted
    // one answers without opening it; decoding it here first would make the import fail.
    QVERIFY(importFile(h, h.dir.filePath(QStringLiteral("consultation.wav"))));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Imported file transcribed"));
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Good morning, doctor."));
    QCOMPARE(h.session.diarizationStatus(), QStringLiteral("Diarizer load failed"));
    QVERIFY(!h.session.diarizationEnabled());
    // No samples were handed over for word-by-word recognition, which serves speaker labels alone.
    QCOMPARE(h.provider->wordSamples, size_t(0));
    QCOMPARE(h.diarizer->calls, 0);
}

void TestControllerDiarization::anotherPatientWaitsUntilTheWorkAfterStopOrImportIsSaved_data() {
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("refusedStart");
    QTest::newRow("diarisation after Stop")
        << false << QStringLiteral("Saving the last recording — press Record again in a moment");
    QTest::newRow("file import") << true
                                 << QStringLiteral("Transcribing an imported file — press Record when it is done");
}

// Tries to move on to patient B from within the work for patient A, by way of the recogniser's or
// the diariser's hook. All four attempts must be refused, A's record must hold only A's text, and
// B must open afterwards.
void TestControllerDiarization::anotherPatientWaitsUntilTheWorkAfterStopOrImportIsSaved() {
    QFETCH(bool, import);
    QFETCH(QString, refusedStart);
    ControllerHarness h;
    enableDiarization(h);
    DictationHistoryItem otherPatient;
    otherPatient.id = QUuid::createUuid();
    otherPatient.transcriptText = QStringLiteral("Patient B: follow-up in two weeks.");

    // While patient A's work is still on its way to A's record, nothing may take A's place in the session.
    QStringList refusals;
    // Adds four entries in a fixed order: restore, clear, start, import. An attempt that gets
    // through adds a word such as "restored" instead of the refusal, so the comparison below names
    // what went wrong.
    const auto tryToSwitch = [&] {
        refusals.append(h.session.restoreHistoryItem(otherPatient) ? QStringLiteral("restored")
                                                                   : h.session.audioPipelineStatus());
        refusals.append(h.session.resetSession() ? QStringLiteral("cleared") : h.session.audioPipelineStatus());
        bool startEnded = false;
        // A refused start has to complete within the call, as its flag is read on the next line
        // without running the event loop. The import below is held to the same.
        h.controller->start([&startEnded] { startEnded = true; });
        refusals.append(startEnded && !h.session.isRecording() ? h.session.audioPipelineStatus()
                                                               : QStringLiteral("recording"));
        bool importEnded = false;
        h.controller->importAudio(h.dir.filePath(QStringLiteral("other.wav")), [&importEnded] { importEnded = true; });
        refusals.append(importEnded ? QStringLiteral("import refused") : QStringLiteral("importing"));
    };
    if (import) {
        // Switched off again so that the import takes the plain way and reaches `onBatch`, the
        // hook used here; word-by-word recognition does not call it.
        h.session.setDiarizationEnabled(false);
        BatchTranscription batch;
        batch.segments = {segment(QStringLiteral("Patient A: chest pain since Tuesday."), 0, 2)};
        h.provider->batchResult = batch;
        h.provider->onBatch = tryToSwitch;
        QVERIFY(importFile(h, h.dir.filePath(QStringLiteral("patient-a.wav"))));
    } else {
        // Replaces the hook that moved the clock. By now the recording is over and its first save
        // is made, but the attribution is still to be added.
        h.diarizer->onDiarize = tryToSwitch;
        QVERIFY(h.startRecording());
        h.audio.deliver(kBuffer);
        h.stream()->push(
            TranscriptionEvent::finalSegment(segment(QStringLiteral("Patient A: chest pain since Tuesday."), 0, 2)));
        QTRY_COMPARE(h.session.recordedSegments().size(), 1);
        QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
        QVERIFY(h.run(&DictationController::stop));
        QTRY_COMPARE(h.diarizer->calls, 1);
    }
    QTRY_VERIFY(!h.session.isFinishingRecording());

    const QString refusedSwitch = QStringLiteral("Wait until the last recording is saved before ");
    QCOMPARE(refusals.size(), 4);
    QCOMPARE(refusals[0], refusedSwitch + QStringLiteral("opening a saved session"));
    QCOMPARE(refusals[1], refusedSwitch + QStringLiteral("clearing the session"));
    QCOMPARE(refusals[2], refusedStart);
    QCOMPARE(refusals[3], QStringLiteral("import refused"));
    // The refused start opened no further stream: the one of the recording itself remains, or none
    // for an import.
    QCOMPARE(h.provider->opened.size(), import ? 0 : 1);

    // Every snapshot is patient A's and went to A's item; B's record was never written.
    QVERIFY(!h.history.upserts.isEmpty());
    for (const DictationHistoryItem& snapshot : h.history.upserts) {
        QCOMPARE(snapshot.transcriptText, QStringLiteral("Patient A: chest pain since Tuesday."));
        // One id throughout, so the later saves updated A's item and created no second one.
        QCOMPARE(snapshot.id, h.history.upserts.first().id);
    }
    QVERIFY(h.history.upserts.first().id != otherPatient.id);
    // Once A is saved, B opens.
    QVERIFY(h.session.restoreHistoryItem(otherPatient));
    QCOMPARE(h.session.transcriptText(), otherPatient.transcriptText);
}

QTEST_GUILESS_MAIN(TestControllerDiarization)
#include "TestControllerDiarization.moc"
