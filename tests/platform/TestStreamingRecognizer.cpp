// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetRecognizer.h"
#include "platform/StreamingRecognizer.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTest>

#include <mutex>

using namespace vantrel;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::SpeechSamples;

namespace {

// Sample rate of all fixture audio, in samples per second. It is a double so that dividing a
// sample count by it keeps fractions of a second; used as a count it is cast to size_t first.
constexpr double rate = 16000;

// Collects what the worker thread reports.
struct Recording {
    // Held by the callbacks while they write the fields below. While a recogniser is still
    // running, tests read through snapshot() and isFinished(); the other fields are read directly
    // only after the finish() helper has been called.
    std::mutex mutex;
    std::vector<StreamingUpdate> updates;
    QList<Error> failures;
    QList<std::pair<double, double>> passes; ///< start and end of each decoded window, seconds
    // Unset until the finish callback runs. The optional keeps "not finished yet" apart from
    // "finished without text", which is a valid result when no audio was given.
    std::optional<QString> finished;

    // Returns a copy, so a test can walk the updates without holding the lock while more may
    // arrive.
    std::vector<StreamingUpdate> snapshot() {
        std::lock_guard lock(mutex);
        return updates;
    }
    bool isFinished() {
        std::lock_guard lock(mutex);
        return finished.has_value();
    }
};

// Sentences with silent gaps of known places between them.
struct Dictation {
    std::vector<float> audio;
    QList<std::pair<double, double>> gaps; ///< start and end of each gap, seconds
};

} // namespace

// Runs StreamingRecognizer over a real ParakeetRecognizer with a tiny fixture model and checks
// what it reports. Each test declares a Recording, gets a recogniser from start(), appends audio,
// usually calls finish(), and then judges the recorded updates, failures and decoded windows. The
// Recording must be declared before the recogniser, because the callbacks hold a reference to it
// and locals are destroyed in reverse order. The model and the audio are made once in
// initTestCase() and only read afterwards.
class TestStreamingRecognizer : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<const ParakeetModel> m_model;
    std::vector<float> m_speech;
    Dictation m_dictation;

    // Hop by hop however fast the audio comes, so that the same audio gives the same updates.
    static StreamingRecognizer::Policy deterministic() {
        StreamingRecognizer::Policy policy;
        // Both limits lie far above any length of audio fed here, so the speed of the machine
        // cannot change which windows are decoded.
        policy.catchUp = 1e9;
        policy.maxBacklog = 1e9;
        return policy;
    }

    /// A recogniser over the real engine whose passes are recorded; the passes numbered in `failing`
    /// (from 1) fail.
    std::unique_ptr<StreamingRecognizer> start(Recording& recording, QList<int> failing = {},
                                               StreamingRecognizer::Policy policy = deterministic()) {
        std::shared_ptr<ParakeetRecognizer> engine = ParakeetRecognizer::create(m_model).value();
        // Shared, because the callable outlives this function and may be copied; every copy then
        // counts on the same counter. Each start() begins again from zero.
        auto passCount = std::make_shared<int>(0);
        auto pass = [engine, passCount, failing,
                     &recording](const std::vector<float>& samples, double startTime,
                                 const std::atomic_bool* abort) -> Result<RecognitionResult> {
            {
                // The lock covers only this entry and is released before decoding. Held any
                // longer, it would block the tests that poll the recording for the whole pass.
                std::lock_guard lock(recording.mutex);
                // The end follows from the sample count: 32000 samples starting at 4 s are
                // recorded as 4 to 6. Passes that are made to fail are recorded too.
                recording.passes.append({startTime, startTime + double(samples.size()) / rate});
            }
            // The count rises before the lookup, so the first pass is number 1. A retry is a pass
            // of its own and takes the next number.
            if (failing.contains(++*passCount))
                return Error::failure(QStringLiteral("The speech could not be recognised."),
                                      QStringLiteral("engine status -1"));
            return engine->recognize(samples, abort);
        };
        auto recognizer = StreamingRecognizer::create(
            pass,
            [&recording](const StreamingUpdate& update) {
                std::lock_guard lock(recording.mutex);
                recording.updates.push_back(update);
            },
            [&recording](const Error& failure) {
                std::lock_guard lock(recording.mutex);
                recording.failures.append(failure);
            },
            policy);
        // A failed creation becomes a null pointer, which is why every test checks the result
        // before using it. QVERIFY cannot do that here, as it returns without a value.
        return recognizer ? std::move(recognizer).value() : nullptr;
    }

    static void finish(StreamingRecognizer& recognizer, Recording& recording) {
        recognizer.finish([&recording](const QString& text) {
            std::lock_guard lock(recording.mutex);
            recording.finished = text;
        });
        // The finish callback may come from another thread, so the flag is polled under the lock,
        // for up to two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(recording.isFinished(), 120000);
    }

    // Chunks at 16 kHz × `factor`, made from the 16 kHz audio by repeating samples.
    static void feed(StreamingRecognizer& recognizer, const std::vector<float>& audio, int factor = 1) {
        // Repeating each sample keeps the duration: with factor 3, 16000 samples become 48000,
        // still one second at 48 kHz.
        std::vector<float> upsampled;
        for (float sample : audio)
            upsampled.insert(upsampled.end(), size_t(factor), sample);
        // A tenth of a second at either rate. The last chunk may be shorter: 4000 samples at
        // factor 1 go in as 1600, 1600 and 800.
        const size_t chunk = 1600 * size_t(factor);
        for (size_t start = 0; start < upsampled.size(); start += chunk)
            recognizer.append(upsampled.data() + start, std::min(chunk, upsampled.size() - start), rate * factor);
    }

    static QStringList confirmedTexts(const std::vector<StreamingUpdate>& updates) {
        QStringList texts;
        for (const StreamingUpdate& update : updates) {
            if (update.isConfirmed)
                texts << update.text;
        }
        return texts;
    }

    // Confirmed updates follow each other in time: nothing is confirmed twice or revised.
    static void verifyConfirmedInOrder(const std::vector<StreamingUpdate>& updates) {
        // Below zero, so that a first token starting at exactly 0 s passes the strict comparison.
        double previousStart = -1;
        double previousHeard = 0;
        for (const StreamingUpdate& update : updates) {
            // Holds for partial updates as well, and equal values are allowed. The token checks
            // below are for confirmed text only, since partial text may still change.
            QVERIFY(update.heardUpTo >= previousHeard);
            previousHeard = update.heardUpTo;
            if (!update.isConfirmed)
                continue;
            QVERIFY(!update.tokens.empty());
            QVERIFY(!update.text.isEmpty());
            for (const TokenTiming& token : update.tokens) {
                // The previous start carries over from one update to the next. If one update ends
                // with a token at 1.6 s and a later one confirms a token at 1.6 s again, this
                // fails.
                QVERIFY2(token.startTime > previousStart, qPrintable(QString::number(token.startTime)));
                QVERIFY(token.startTime < update.heardUpTo);
                previousStart = token.startTime;
            }
        }
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests, and runs none of them if it fails.
    void initTestCase() {
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(path, ParakeetFixtureModel::tiny()));
        auto model = ParakeetModel::load(path);
        QVERIFY(model.ok());
        m_model = model.value();
        m_speech = SpeechSamples::speak(QStringLiteral(
            "The patient reports chest pain since Tuesday. She has no shortness of breath and no fever today."));
        // At least five seconds are needed, among others by the partial text test, which copies
        // the first two seconds without checking the length.
        QVERIFY(m_speech.size() > 5 * 16000);

        // Three sentences, each followed by three seconds of silence.
        for (const QString& sentence : {QStringLiteral("The patient reports chest pain since Tuesday."),
                                        QStringLiteral("She has no shortness of breath and no fever."),
                                        QStringLiteral("Blood pressure is one hundred and forty over ninety.")}) {
            const std::vector<float> spoken = SpeechSamples::speak(sentence);
            QVERIFY(!spoken.empty());
            m_dictation.audio.insert(m_dictation.audio.end(), spoken.begin(), spoken.end());
            // Taken before the silence is appended. If the audio so far lasts 2.5 s, the gap is
            // 2.5 to 5.5 and the next sentence starts at 5.5.
            const double gapStart = double(m_dictation.audio.size()) / rate;
            m_dictation.audio.insert(m_dictation.audio.end(), size_t(3 * rate), 0.0f);
            m_dictation.gaps.append({gapStart, double(m_dictation.audio.size()) / rate});
        }
    }

    void confirmedTextIsFinalAndOrdered_data() {
        QTest::addColumn<int>("factor");
        QTest::newRow("16 kHz") << 1;
        QTest::newRow("48 kHz") << 3;
    }

    void confirmedTextIsFinalAndOrdered() {
        QFETCH(int, factor);
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        feed(*recognizer, m_speech, factor);
        finish(*recognizer, recording);

        const auto updates = recording.snapshot();
        verifyConfirmedInOrder(updates);
        const QStringList texts = confirmedTexts(updates);
        QVERIFY2(texts.size() >= 2, "text was confirmed before the end");
        // Times are seconds of the original audio, whatever rate it came at.
        const double duration = double(m_speech.size()) / rate;
        // Searches from the newest update backwards for the last confirmed one and takes the end
        // of its last token. Without confirmed text it gives 0, which fails the lower limit below.
        const double lastEnd = [&] {
            for (auto update = updates.rbegin(); update != updates.rend(); ++update) {
                if (update->isConfirmed)
                    return update->tokens.back().endTime;
            }
            return 0.0;
        }();
        // Catches times counted at the wrong rate: 6 s of speech fed at 48 kHz would seem to last
        // 18 s if its samples were counted at 16 kHz.
        QVERIFY(lastEnd <= duration + 0.01);
        QVERIFY(lastEnd > duration / 2);
        // The final text is exactly the confirmed pieces in order, joined by single spaces, so no
        // partial text slips into it.
        QCOMPARE(*recording.finished, texts.join(QLatin1Char(' ')));
        QVERIFY(recording.failures.isEmpty());
    }

    void everyPauseConfirmsThePendingText() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        feed(*recognizer, m_dictation.audio);
        finish(*recognizer, recording);

        const auto updates = recording.snapshot();
        verifyConfirmedInOrder(updates);
        // The same policy that start() uses by default, so the limits below follow the
        // recogniser's own settings.
        const StreamingRecognizer::Policy policy = deterministic();
        for (const auto& [gapStart, gapEnd] : m_dictation.gaps) {
            // By audio time: what was said before the pause is confirmed within the look-ahead and one chunk.
            for (const StreamingUpdate& update : updates) {
                // Updates that begin after this pause belong to a later sentence and are judged
                // against their own gap. Reading the front token relies on the check above that
                // confirmed updates have tokens.
                if (!update.isConfirmed || update.tokens.front().startTime >= gapStart)
                    continue;
                QVERIFY2(update.heardUpTo <= gapStart + policy.lookAhead + policy.chunk + 0.01,
                         qPrintable(QStringLiteral("token at %1 s confirmed at %2 s, pause at %3 s")
                                        .arg(update.tokens.front().startTime)
                                        .arg(update.heardUpTo)
                                        .arg(gapStart)));
            }
            // Nothing is left pending through the pause.
            const StreamingUpdate* lastInGap = nullptr;
            // The heard time never goes back, so the last match is the newest update before the
            // pause ends. The pointer stays valid because the snapshot does not change.
            for (const StreamingUpdate& update : updates) {
                if (update.heardUpTo < gapEnd)
                    lastInGap = &update;
            }
            QVERIFY(lastInGap);
            // Pending text has either been confirmed or been withdrawn by an empty partial update.
            QVERIFY2(lastInGap->isConfirmed || lastInGap->text.isEmpty(), qPrintable(lastInGap->text));
            // Silence is not decoded: the last pass of an utterance ends once the silence has settled, within
            // the detector's hang-over after the pause's start; the pause itself needs no pass.
            for (const auto& [passStart, passEnd] : recording.passes) {
                // Only an end inside the pause is refused. For a pause from 2.5 to 5.5 s and a
                // settle time of, say, 0.5 s, a pass may end up to 3.3 s or after 5.5 s, but not
                // between.
                QVERIFY2(
                    passEnd <= gapStart + policy.settle + 0.3 || passEnd > gapEnd,
                    qPrintable(
                        QStringLiteral("a pass ending at %1 s in the pause from %2 s").arg(passEnd).arg(gapStart)));
                Q_UNUSED(passStart);
            }
        }
        QVERIFY(confirmedTexts(updates).size() >= m_dictation.gaps.size());
    }

    void failedPassCostsOneWindow_data() {
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<int>("failureCount");
        // Pass 3 fails and pass 4 repeats its window with success, so one failure is reported. In
        // the next row the repeat fails too, and the second report names the stretch of speech
        // that was lost.
        QTest::newRow("fails once, retried") << QList<int>{3} << 1;
        QTest::newRow("fails twice, a gap") << QList<int>{3, 4} << 2;
    }

    void failedPassCostsOneWindow() {
        QFETCH(QList<int>, failing);
        QFETCH(int, failureCount);
        Recording recording;
        auto recognizer = start(recording, failing);
        QVERIFY(recognizer);
        feed(*recognizer, m_dictation.audio);
        finish(*recognizer, recording);

        QCOMPARE(recording.failures.size(), failureCount);
        QCOMPARE(recording.failures.first().message, QStringLiteral("The speech could not be recognised."));
        if (failureCount == 2)
            QVERIFY2(recording.failures.last().message.startsWith(QStringLiteral("Speech from ")),
                     qPrintable(recording.failures.last().message));
        // The failed window is early in the first sentence: the later sentences are still recognised.
        const auto updates = recording.snapshot();
        verifyConfirmedInOrder(updates);
        // The end of the second gap is where the third sentence begins.
        const double lastSentence = m_dictation.gaps[1].second;
        QVERIFY(std::any_of(updates.begin(), updates.end(), [&](const StreamingUpdate& update) {
            return update.isConfirmed && update.tokens.front().startTime > lastSentence;
        }));
    }

    void bufferStaysBoundedOverTwentyMinutes() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        std::vector<float> minute;
        while (minute.size() < size_t(60 * rate)) {
            minute.insert(minute.end(), m_speech.begin(), m_speech.end());
            minute.insert(minute.end(), size_t(rate / 2), 0.0f);
        }
        // Cut to exactly 960000 samples, so that the loop below can append whole seconds without a
        // shorter last one.
        minute.resize(size_t(60 * rate));
        const StreamingRecognizer::Policy policy = deterministic();
        // The window (left context, a deferred word of two chunks, a chunk, look-ahead), the second the
        // worker is taking and the one queued behind it.
        const size_t bound = size_t((policy.leftContext + 3 * policy.chunk + policy.lookAhead + 2) * rate);
        size_t fed = 0;
        size_t largest = 0;
        for (int minutes = 0; minutes < 20; ++minutes) {
            for (size_t start = 0; start < minute.size(); start += size_t(rate)) {
                recognizer->append(minute.data() + start, size_t(rate), rate);
                fed += size_t(rate);
                // Faster than real time, but never more than a second ahead of the worker: the next second is
                // queued once the worker has taken this one.
                QVERIFY(QTest::qWaitFor([&] { return recognizer->consumedSamples() >= fed; }, 30000));
                largest = std::max(largest, recognizer->heldSamples());
            }
        }
        finish(*recognizer, recording);
        // The bound depends only on the policy and not on the minutes fed, so a buffer that grows
        // with the session exceeds it.
        QVERIFY2(largest <= bound, qPrintable(QStringLiteral("%1 samples held, bound %2").arg(largest).arg(bound)));
        QVERIFY(recording.failures.isEmpty());
        const auto updates = recording.snapshot();
        // Shows that recognition kept going to the last minute and did not merely hold little
        // because it had stopped.
        QVERIFY(updates.back().heardUpTo > 19 * 60);
    }

    void backlogBeyondTheLimitIsSkippedAndReported() {
        Recording recording;
        StreamingRecognizer::Policy policy = deterministic();
        // In seconds. The silences of the dictation alone last nine and the speech more than five,
        // so the audio is well over the limit.
        policy.maxBacklog = 5;
        auto recognizer = start(recording, {}, policy);
        QVERIFY(recognizer);
        // Appended at once before the worker takes any: more than the limit waits.
        std::vector<float> audio = m_dictation.audio;
        audio.insert(audio.end(), m_speech.begin(), m_speech.end());
        recognizer->append(audio.data(), audio.size(), rate);
        finish(*recognizer, recording);
        QVERIFY(!recording.failures.isEmpty());
        QVERIFY2(recording.failures.first().message.startsWith(QStringLiteral("Recognition fell behind")),
                 qPrintable(recording.failures.first().message));
        // The newest audio is kept and recognised.
        const auto updates = recording.snapshot();
        // Looks for a confirmed update starting within the last five seconds: with 20 s of audio,
        // after 15 s.
        QVERIFY(std::any_of(updates.begin(), updates.end(), [&](const StreamingUpdate& update) {
            return update.isConfirmed && update.tokens.front().startTime > double(audio.size()) / rate - 5;
        }));
    }

    void partialTextAppearsWithinTwoSecondsOfSpeech() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        const std::vector<float> firstSeconds(m_speech.begin(), m_speech.begin() + 2 * 16000);
        recognizer->append(firstSeconds.data(), firstSeconds.size(), rate);
        // finish() is not called, so the update must come from the running session and not from a
        // final flush.
        QTRY_VERIFY_WITH_TIMEOUT(!recording.snapshot().empty(), 10000);
        const StreamingUpdate first = recording.snapshot().front();
        QVERIFY(!first.text.isEmpty());
        // The recogniser cannot have heard more than the two seconds it was given.
        QVERIFY(first.heardUpTo <= 2.0);
    }

    void finishingWithoutAudioGivesNothing() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        finish(*recognizer, recording);
        QCOMPARE(*recording.finished, QString());
        QVERIFY(recording.snapshot().empty());
        // Not even an empty window reached the engine.
        QVERIFY(recording.passes.isEmpty());
    }

    void audioAfterFinishIsIgnored() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        finish(*recognizer, recording);
        recognizer->append(m_speech.data(), m_speech.size(), rate);
        // The session has already ended, so this second callback must not be called; if it is, the
        // test fails.
        recognizer->finish([](const QString&) { QFAIL("finished twice"); });
        // Leaves time for a late callback to show itself before the check.
        QTest::qWait(200);
        QVERIFY(recording.snapshot().empty());
    }

    void destroyingMidSessionStopsQuietly() {
        Recording recording;
        {
            // The inner block destroys the recogniser while the recording lives on, so the count
            // taken after it would reveal any update that arrives after destruction.
            auto recognizer = start(recording);
            QVERIFY(recognizer);
            feed(*recognizer, m_speech);
        }
        const size_t seen = recording.snapshot().size();
        QTest::qWait(200);
        QCOMPARE(recording.snapshot().size(), seen);
        QVERIFY(!recording.isFinished());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStreamingRecognizer)
#include "TestStreamingRecognizer.moc"
