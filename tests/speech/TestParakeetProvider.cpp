// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetRecognizer.h"
#include "platform/RecognitionResult.h"
#include "speech/ParakeetProvider.h"
#include "speech/ParakeetStreamHandle.h"
#include "speech/TranscriptionError.h"
#include "speech/WordSegments.h"
#include "support/ParakeetFixtureModel.h"
#include "support/PrintedLines.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>

using namespace vantrel;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::SpeechSamples;

// Runs the Parakeet speech provider on a tiny fixture model and synthesised speech, through its
// three ways in: a file, samples in memory that become words, and a live stream. The first slot
// writes the model and the speech file and loads one provider, which the later slots share, so
// they depend on it having run. The provider answers through callbacks; private helpers or QTRY
// macros run the event loop until an answer is stored. Results are checked for shape, timing and
// agreement between the ways in, rather than for exact wording.
class TestParakeetProvider : public QObject {
    Q_OBJECT

private:
    // Set before the loader is made, because the loader copies the path at that moment.
    QString m_modelPath;
    QString m_speechPath;
    // Loaded once in initTestCase() and reused, so the slots do not each pay for a model load.
    std::shared_ptr<ParakeetProvider> m_provider;

    // Blocks until creation answers. Returns null on an error or a timeout; `failure` is filled
    // only when an error really arrived, so after a timeout it keeps its old value.
    std::shared_ptr<ParakeetProvider> create(const ParakeetProvider::ModelLoader& loader, Error* failure = nullptr) {
        std::optional<Result<std::shared_ptr<ParakeetProvider>>> outcome;
        ParakeetProvider::create(loader, {}, this, {}, [&outcome](auto result) { outcome = std::move(result); });
        // The lambda takes the bare return that QTRY_VERIFY makes on failure, which this non-void
        // function could not contain.
        [&] { QTRY_VERIFY(outcome.has_value()); }();
        if (!outcome || !outcome->ok()) {
            if (outcome && failure)
                *failure = outcome->error();
            return nullptr;
        }
        return outcome->value();
    }

    ParakeetProvider::ModelLoader fixtureLoader() const {
        // The path is captured by value, so the loader does not refer back to the test object. It
        // calls `done` before it returns, without any download.
        return [path = m_modelPath](auto, QObject*, const CancelToken&, ParakeetProvider::ModelDone done) {
            done(ParakeetModel::load(path));
        };
    }

    // Blocking form of the file road. A timeout is turned into an ordinary error, so callers need
    // to check only ok().
    Result<BatchTranscription> transcribe(const QString& path) {
        std::optional<Result<BatchTranscription>> outcome;
        m_provider->transcribe(path, this, {}, {},
                               [&outcome](Result<BatchTranscription> result) { outcome = std::move(result); });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000); }();
        return outcome ? *outcome : Result<BatchTranscription>(Error::failure(QStringLiteral("no answer")));
    }

    /// Transcribes `samples` through the file road (written to `path` first) or word by word in memory;
    /// `progress` and `done` (told whether it succeeded, and the words in memory) as the provider calls them.
    void transcribeEither(bool inMemory, const std::vector<float>& samples, const QString& path,
                          const CancelToken& token, TranscriptionProvider::BatchProgress progress,
                          std::function<void(bool succeeded, const QList<TranscriptSegment>& words)> done) {
        if (inMemory) {
            // Both roads are reduced to one callback shape, so that a test can run the same checks
            // on either. A failure arrives as false with an empty list.
            m_provider->transcribeWords(samples, this, token, std::move(progress),
                                        [done = std::move(done)](Result<QList<TranscriptSegment>> result) {
                                            done(result.ok(),
                                                 result.ok() ? result.value() : QList<TranscriptSegment>());
                                        });
            return;
        }
        // A failed QVERIFY returns from this helper alone: `done` is then never called, and the
        // calling test runs into its own timeout.
        QVERIFY(SpeechSamples::writeSamplesWav(path, samples));
        // The file road passes no words, because its single segment carries none.
        m_provider->transcribe(path, this, token, std::move(progress),
                               [done = std::move(done)](Result<BatchTranscription> result) { done(result.ok(), {}); });
    }

private Q_SLOTS:
    void initTestCase() {
        const QDir root(test::isolatedRoot());
        m_modelPath = root.filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(m_modelPath, ParakeetFixtureModel::tiny()));
        m_speechPath = root.filePath(QStringLiteral("speech.wav"));
        QVERIFY(SpeechSamples::writeWav(
            m_speechPath,
            QStringLiteral(
                "The patient reports chest pain since Tuesday. She has no shortness of breath and no fever today.")));
        // Must exist before create() runs, so that both lines printed during loading are caught.
        test::PrintedLines printed;
        m_provider = create(fixtureLoader());
        QVERIFY(m_provider);
        QCOMPARE(printed.lines(),
                 (QStringList{QStringLiteral("[Vantrel] ParakeetProvider: downloading/loading Parakeet TDT v3…"),
                              QStringLiteral("[Vantrel] ParakeetProvider: model ready")}));
    }

    void modelLoadFailureIsReported() {
        test::PrintedLines printed;
        Error failure;
        // The loader fails at once, standing for a download that did not work. The returned error
        // carries the prefix "modelLoadFailed: ", while the printed line gives the bare message
        // after its own wording.
        const auto provider = create(
            [](auto, QObject*, const CancelToken&, ParakeetProvider::ModelDone done) {
                done(Error::failure(QStringLiteral("The speech model could not be downloaded.")));
            },
            &failure);
        QVERIFY(!provider);
        QCOMPARE(failure.message, QStringLiteral("modelLoadFailed: The speech model could not be downloaded."));
        QCOMPARE(printed.lines().last(),
                 QStringLiteral(
                     "[Vantrel] ParakeetProvider: model load failed — The speech model could not be downloaded."));
    }

    void fileBecomesOneSegment() {
        const auto result = transcribe(m_speechPath);
        QVERIFY(result.ok());
        const BatchTranscription& batch = result.value();
        QCOMPARE(batch.providerId, QStringLiteral("parakeet-tdt-v2-ane"));
        QCOMPARE(batch.language, std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(batch.segments.size(), 1);
        const TranscriptSegment& segment = batch.segments.first();
        QVERIFY(!segment.text.isEmpty());
        QCOMPARE(segment.startTime, 0.0);
        // The segment spans the whole file, not just the spoken part: the end is the sample count
        // over 16,000, so 48,000 samples would end at 3.0 s.
        QCOMPARE(segment.endTime, double(SpeechSamples::readWav(m_speechPath).size()) / 16000);
        QVERIFY(segment.confidence.has_value() && *segment.confidence > 0);
        QVERIFY(segment.words.isEmpty());
    }

    void silentFileGivesAnEmptySegment() {
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("silence.wav"));
        QVERIFY(SpeechSamples::writeSilenceWav(path, 2.0));
        const auto result = transcribe(path);
        QVERIFY(result.ok());
        // Silence still yields one segment with empty text covering the full two seconds, so
        // callers can rely on a segment being there.
        QCOMPARE(result.value().segments.size(), 1);
        QCOMPARE(result.value().segments.first().text, QString());
        QCOMPARE(result.value().segments.first().endTime, 2.0);
    }

    void unreadableFileFails() {
        const auto result = transcribe(QDir(test::isolatedRoot()).filePath(QStringLiteral("absent.wav")));
        QVERIFY(!result.ok());
        // A missing file must not look like a cancelled request.
        QVERIFY(!result.error().isCancellation());
    }

    void progressClimbsToTheWholeFileBeforeTheResult_data() {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("file") << false;
        QTest::newRow("samples into words") << true;
    }

    // Audio of several decoding pieces, speech repeated throughout: the reports climb to the whole before the
    // result comes, and words recognised piece by piece are those of the whole recognised at once.
    void progressClimbsToTheWholeFileBeforeTheResult() {
        QFETCH(bool, inMemory);
        const std::vector<float> speech = SpeechSamples::readWav(m_speechPath);
        std::vector<float> samples;
        // Each pass adds the speech and half a second of silence, and the last one may overshoot;
        // the resize below cuts to exactly 95 s, the duration the reports are compared with.
        while (samples.size() < size_t(95 * SpeechSamples::sampleRate)) {
            samples.insert(samples.end(), speech.begin(), speech.end());
            samples.resize(samples.size() + SpeechSamples::sampleRate / 2, 0.0f);
        }
        samples.resize(size_t(95 * SpeechSamples::sampleRate));
        QList<TranscriptionProgress> reports;
        std::optional<QList<TranscriptionProgress>> reportsBeforeResult;
        bool succeeded = false;
        QList<TranscriptSegment> words;
        transcribeEither(
            inMemory, samples, QDir(test::isolatedRoot()).filePath(QStringLiteral("long.wav")), {},
            [&reports](const TranscriptionProgress& progress) { reports.append(progress); },
            [&](bool ok, const QList<TranscriptSegment>& recognised) {
                // A snapshot taken at the moment of the result. Comparing it with `reports` later
                // shows that no report came in after the result.
                reportsBeforeResult = reports;
                succeeded = ok;
                words = recognised;
            });
        QTRY_VERIFY_WITH_TIMEOUT(reportsBeforeResult.has_value(), 120000);
        QVERIFY(succeeded);
        QCOMPARE(*reportsBeforeResult, reports);
        QVERIFY2(reports.size() >= 2, qPrintable(QString::number(reports.size())));
        // The first report comes with nothing transcribed yet, so even the shortest valid run has
        // two reports: 0 of 95 and 95 of 95.
        QCOMPARE(reports.first(), (TranscriptionProgress{0, 95}));
        QCOMPARE(reports.last(), (TranscriptionProgress{95, 95}));
        for (qsizetype i = 1; i < reports.size(); ++i) {
            // Equal neighbours are allowed; only a step backwards fails.
            QVERIFY(reports[i].transcribedSeconds >= reports[i - 1].transcribedSeconds);
            QVERIFY(reports[i].transcribedSeconds <= reports[i].durationSeconds);
        }
        if (!inMemory)
            return;
        // A second recognizer on the same model takes all samples in one call and serves as the
        // reference for the words put together from pieces.
        auto recognizer = ParakeetRecognizer::create(ParakeetModel::load(m_modelPath).value());
        QVERIFY(recognizer.ok());
        const Result<RecognitionResult> whole = recognizer.value()->recognize(samples);
        QVERIFY(whole.ok());
        // Keeps the comparison below from passing on two empty or nearly empty lists.
        QVERIFY(words.size() > 10);
        // Each segment has its own id; the rest must match.
        const auto withoutIds = [](QList<TranscriptSegment> segments) {
            // The list is taken by value, so clearing the ids leaves the caller's segments as they
            // were.
            for (TranscriptSegment& segment : segments)
                segment.id = {};
            return segments;
        };
        QCOMPARE(withoutIds(words), withoutIds(wordSegments(whole.value().tokens)));
    }

    void cancelMidwayEndsTheReportsAndTheResult_data() {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("file") << false;
        QTest::newRow("samples into words") << true;
    }

    void cancelMidwayEndsTheReportsAndTheResult() {
        QFETCH(bool, inMemory);
        const Task task = Task::start();
        QList<TranscriptionProgress> reports;
        bool answered = false;
        // Ten minutes of audio leave plenty of work to interrupt after the first piece.
        transcribeEither(
            inMemory, std::vector<float>(size_t(600 * SpeechSamples::sampleRate), 0.0f),
            QDir(test::isolatedRoot()).filePath(QStringLiteral("long-silence.wav")), task.token(),
            [&](const TranscriptionProgress& progress) {
                reports.append(progress);
                // The report at 0 s is let through, so the cancel falls in the middle of decoding
                // and not before it.
                if (progress.transcribedSeconds > 0)
                    task.cancel();
            },
            [&answered](bool, const QList<TranscriptSegment>&) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(task.isCancelled(), 60000);
        const qsizetype atCancel = reports.size();
        // Waits for the worker to finish, then delivers what it may have posted. Without both
        // steps a late report or result could still be on its way, and the checks below would pass
        // too early.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), atCancel);
        // The last report lies short of the whole, which shows that the work was cut off and did
        // not simply run to its end.
        QVERIFY(reports.last().transcribedSeconds < 600);
        // After a cancel the callback is not called at all, not even with a failure.
        QVERIFY(!answered);
    }

    void samplesBecomeWords() {
        std::optional<Result<QList<TranscriptSegment>>> outcome;
        m_provider->transcribeWords(SpeechSamples::readWav(m_speechPath), this, {}, {},
                                    [&outcome](auto result) { outcome = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
        QVERIFY(outcome->ok());
        const QList<TranscriptSegment>& words = outcome->value();
        QVERIFY(words.size() > 1);
        double previousEnd = 0;
        for (const TranscriptSegment& word : words) {
            QVERIFY(!word.text.isEmpty());
            // U+2581 is the mark that SentencePiece vocabularies put at the start of a word; it
            // must be gone from the text, and no word may hold a space.
            QVERIFY(!word.text.contains(QStringLiteral("\u2581")) && !word.text.contains(QLatin1Char(' ')));
            // Words come in time order without overlapping, though one may start exactly where the
            // last ended.
            QVERIFY(word.startTime >= previousEnd && word.endTime >= word.startTime);
            previousEnd = word.endTime;
        }
    }

    void streamEmitsPartialsThenFinalsThenEnds() {
        std::optional<Result<std::shared_ptr<RealtimeTranscriptionHandle>>> opened;
        m_provider->startRealtime(this, [&opened](auto result) { opened = std::move(result); });
        QTRY_VERIFY(opened.has_value());
        QVERIFY(opened->ok());
        auto handle = opened->value();
        QList<TranscriptionEvent> events;
        bool ended = false;
        // The handlers are attached before any audio is appended, so the events are collected from
        // the start of the stream.
        handle->events().consume(
            this, [&events](TranscriptionEvent event) { events << event; }, [&ended] { ended = true; });

        // An empty block is accepted, whereas a rate of zero is refused with an error. The refusal
        // does not end the stream: the same handle takes the speech below.
        QVERIFY(handle->append({}, 16000).ok());
        const Result<void> badRate = handle->append({0.1f, 0.2f}, 0.0);
        QVERIFY(!badRate.ok());
        QCOMPARE(badRate.error().message, TranscriptionError::audioFormatUnsupported().description());

        const std::vector<float> speech = SpeechSamples::readWav(m_speechPath);
        // Blocks of 4,096 samples are 256 ms of audio, and the last one is cut to what remains:
        // 10,000 samples go in as 4,096, 4,096 and 1,808.
        for (size_t start = 0; start < speech.size(); start += 4096) {
            QVERIFY(handle
                        ->append({speech.begin() + long(start),
                                  speech.begin() + long(std::min(speech.size(), start + 4096))},
                                 16000)
                        .ok());
            // Runs the event loop between blocks, so events can be delivered while audio is still
            // going in.
            QTest::qWait(20);
        }
        // Marks the end of the audio; the end handler is awaited afterwards, so the checks below
        // see the complete list of events.
        handle->finish();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);

        int finals = 0;
        for (const TranscriptionEvent& event : events) {
            QVERIFY(event.kind() == TranscriptionEvent::Kind::partial ||
                    event.kind() == TranscriptionEvent::Kind::final);
            if (event.kind() != TranscriptionEvent::Kind::final)
                continue;
            ++finals;
            const TranscriptSegment& segment = event.segment();
            QVERIFY(!segment.text.isEmpty());
            QVERIFY(!segment.words.isEmpty());
            // A final segment takes its times from its own first and last word, which is why the
            // words must not be empty.
            QCOMPARE(segment.startTime, segment.words.first().startTime);
            QCOMPARE(segment.endTime, segment.words.last().endTime);
            QVERIFY(!segment.speakerTag.has_value());
        }
        QVERIFY(finals >= 1);
    }

    void confirmedUpdateWithoutTokensHasNoTimes() {
        // Converts an update directly, with no stream opened. Without tokens there is no first or
        // last word to take times from, so both are 0 and the event is still a final one.
        const TranscriptionEvent event = ParakeetStreamHandle::eventFor(
            {.text = QStringLiteral("x"), .isConfirmed = true, .confidence = 0.5f, .tokens = {}});
        QCOMPARE(event.kind(), TranscriptionEvent::Kind::final);
        QCOMPARE(event.segment().startTime, 0.0);
        QCOMPARE(event.segment().endTime, 0.0);
        QVERIFY(event.segment().words.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParakeetProvider)
#include "TestParakeetProvider.moc"
