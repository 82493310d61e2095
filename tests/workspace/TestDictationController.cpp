// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "platform/AudioInputEngine.h"
#include "speech/AudioCapture.h"
#include "speech/TranscriptionError.h"
#include "support/DeliveredEvents.h"
#include "support/PromptPresetFixture.h"
#include "workspace/ControllerHarness.h"
#include "workspace/SpeechInputEngine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace vantrel;
using namespace vantrel::test;

// Exercises DictationController from preparing the speech model through recording, voice commands,
// the command microphone and automatic enhancement to importing audio files. The tests build a
// fresh harness whose provider, audio source, clock and history are under the test's control,
// start an operation on the controller and read the outcome from the session, the debug log and
// the history. Stream events, progress reports and levels reach the session through the event
// loop, so a test has to turn the loop before it checks them, and one that checks without turning
// it does so to prove what happens synchronously. Two tests swap the scripted audio source for a
// real AudioCapture to observe the hand-over between threads.
Q_DECLARE_METATYPE(std::optional<Error>)

namespace {

// One block of 4096 samples, 0.256 s at the 16 kHz the fed microphone records. Tests that count
// received samples compare against its size(), so its length can change without touching them.
const std::vector<float> kBuffer(4096, 0.1f);

/// A microphone recording 16 kHz mono that hands over each block the test feeds it from a thread of its own.
class FedMicrophone final : public AudioInputEngine {
public:
    // The answer is the same for whichever device is asked about. deliver() passes on raw float
    // samples, so this format has to describe float mono data or the receiver would misread the
    // bytes.
    QAudioFormat inputFormat(const QAudioDevice&) const override { return test::speechFormat(); }
    // Opens no device and starts no thread: it keeps the callback and reports success. Audio flows
    // only when a test calls feed() or deliver(), and both need this call to have come first.
    Result<void> start(const QAudioDevice&, const QAudioFormat&, DataCallback onData) override {
        m_onData = std::move(onData);
        return {};
    }
    void stop() override { m_onData = nullptr; }

    /// One block from a thread of its own; the calling thread waits meanwhile, as a busy GUI thread would.
    void feed(const std::vector<float>& samples) {
        // The join lets the thread borrow samples by reference, and it keeps the caller from
        // turning its event loop. When feed() returns, the block has been handed over but work
        // queued for the calling thread is still waiting.
        std::thread([this, &samples] { deliver(samples); }).join();
    }
    /// One block on the calling thread, which stands for the input's.
    void deliver(const std::vector<float>& samples) {
        // QByteArray copies the bytes here, so the caller's vector may go once the call returns.
        // The size is in bytes, not samples: 4096 floats of 4 bytes give 16384.
        m_onData(QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float))));
    }

private:
    // Set from start() until stop(). It has no lock, so a thread that delivers blocks must be
    // joined before the recording is stopped or the harness is destroyed.
    DataCallback m_onData;
};

/// The harness's controller recording through a real capture from a microphone the test feeds.
struct FedCaptureHarness : ControllerHarness {
    // A borrowed pointer: capture takes ownership through the unique_ptr below. Members are
    // initialised in declaration order, so this one must stay above capture, which would otherwise
    // be given an uninitialised pointer.
    FedMicrophone* microphone = new FedMicrophone;
    AudioCapture capture{std::unique_ptr<AudioInputEngine>(microphone), settings};

    // The base has already built a controller on its scripted audio source. This one replaces it
    // with the same session and services, audio excepted, so blocks must come from microphone
    // here; the base's audio no longer feeds the controller.
    FedCaptureHarness() {
        DictationController::Services fed = services();
        fed.audio = &capture;
        controller = std::make_unique<DictationController>(session, std::move(fed));
    }
    // Members of the derived struct are destroyed before those of the base, and the controller
    // belongs to the base. Without the reset the capture would be gone while the controller still
    // refers to it.
    ~FedCaptureHarness() { controller.reset(); } // before the capture it records from
};

} // namespace

// Qt Test runs the private slots in declaration order, and one with a partner ending in _data once
// for each row of that partner. The class has no fields, so tests share no state through it. The
// log's print sink lives outside the harness, which is why the tests that set it also put it back.
class TestDictationController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preparesTheProviderOnce();
    void startupStatusNamesTheProviderAsItIs();
    void preparationFailure_data();
    void preparationFailure();
    void progressAppliesOnlyWhilePreparing();
    void promptSelectionFollowsTheLibrary_data();
    void promptSelectionFollowsTheLibrary();
    void refusedStart_data();
    void refusedStart();
    void failedStartReturnsEverythingToIdle_data();
    void failedStartReturnsEverythingToIdle();
    void secondRecordingContinuesTheNote();
    void eventsReachTheSession();
    void aMicrophoneBufferReachesTheStreamWhileTheGuiThreadIsBlocked();
    void levelsReachTheSessionAtMostTwentyTimesASecond();
    void thePipelineStatusSpeaksOnceNotPerBuffer();
    void finalsOfOneUtteranceMakeOneUndoStep();
    void dictatedTextNeverReachesStandardOutput();
    void stopDeliversTheTailBeforeReleasingTheStream();
    void stopMeasuresTheRecording_data();
    void stopMeasuresTheRecording();
    void stopWhileIdleDoesNothing();
    void voiceStopCommand_data();
    void voiceStopCommand();
    void secondStopPhraseCommitsTextButStopsOnce();
    void stopPhraseAcrossFinals_data();
    void stopPhraseAcrossFinals();
    void streamErrorsKeepTheRecordingRunning();
    void framesAfterReleaseAreDropped();
    void aBufferArrivingDuringTheStopIsNotAppended();
    void aSourceDeliveringThroughTheStopNeverReachesAFinishedStream();
    void memoryPollKeepsThePeak();
    void commandMicrophoneWritesOnlyTheTerminal();
    void autoEnhanceAfterStop_data();
    void autoEnhanceAfterStop();
    void autoEnhanceCancelledBeforeItRuns();
    void importRefusals();
    void importOutcome_data();
    void importOutcome();
    void importShowsHowFarItHasCome_data();
    void importShowsHowFarItHasCome();
    void aCancelledImportClearsWhatItShows();
    void aFailedImportKeepsTheFilesNameOffStandardOutput();
};

// A preparation runs in the background of the event loop: the call returns in the preparing state
// and the callback fires once the load has ended. A call made meanwhile runs its callback at once
// without loading, so a callback alone does not mean that a provider is there.
void TestDictationController::preparesTheProviderOnce() {
    ControllerHarness h;
    bool first = false;
    bool second = false;
    h.controller->prepareProvider([&] { first = true; });
    QVERIFY(h.controller->isPreparingProvider());
    // The event loop has not turned yet, so these values were set before prepareProvider()
    // returned. The state has no fraction because no progress report has come in.
    QCOMPARE(h.session.modelPrepState(),
             ModelPrepState::preparing(std::nullopt, QStringLiteral("Preparing speech model…")));
    QCOMPARE(h.session.parakeetModelStatus(), QStringLiteral("Loading Parakeet TDT v3"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Downloading/loading model"));
    h.controller->prepareProvider([&] { second = true; });
    QVERIFY(second); // returns at the guard while the first runs
    QVERIFY(QTest::qWaitFor([&] { return first; }));

    // Two calls, one load: the second neither started a load of its own nor queued one for later.
    QCOMPARE(h.loadCount, 1);
    QVERIFY(h.controller->hasProvider());
    QVERIFY(!h.controller->isPreparingProvider());
    QCOMPARE(h.session.modelPrepState(), ModelPrepState::ready());
    QCOMPARE(h.session.parakeetModelStatus(), QStringLiteral("Loaded"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider ready"));
    // The same load time appears as a number here and with two decimals in the log line below, 1.5
    // becoming "1.50 s".
    QCOMPARE(h.session.modelLoadSeconds(), std::optional<double>(1.5));
    QCOMPARE(h.session.speechProviderReady(), std::optional<bool>(true));
    QVERIFY(h.logged(QStringLiteral("Parakeet provider ready in 1.50 s")));

    // With a provider present only the prompt selection is refreshed.
    h.promptLibrary = {preset(QStringLiteral("soap"), true)};
    // A status that a full preparation would overwrite. Finding it unchanged after the next call
    // shows that the call left the status lines alone, while the new prompt key shows that it did
    // refresh the prompts.
    h.session.setTranscriptionStatus(QStringLiteral("Committed transcript segment"));
    QVERIFY(h.run(&DictationController::prepareProvider));
    QCOMPARE(h.loadCount, 1);
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Committed transcript segment"));
    QCOMPARE(h.session.selectedPromptKey(), QStringLiteral("soap"));
}

// applyStartupStatus() chooses its wording by whether a provider is present: the loading lines
// before the first preparation, the ready lines after it.
void TestDictationController::startupStatusNamesTheProviderAsItIs() {
    ControllerHarness h;
    h.controller->applyStartupStatus();
    QCOMPARE(h.session.audioPipelineStatus(), QStringLiteral("UI ready"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Preparing Parakeet provider"));
    QCOMPARE(h.session.parakeetModelStatus(), QStringLiteral("Loading model"));

    QVERIFY(h.run(&DictationController::prepareProvider));
    // Replaces the "Provider ready" that the preparation has just written. Without this, the check
    // at the end would pass even if applyStartupStatus() wrote nothing.
    h.session.setTranscriptionStatus(QStringLiteral("Committed transcript segment"));
    // Coming back to the workspace with a ready provider: the preparation returns at its guard, so the
    // start-up lines are all the clinician sees and must not say it is loading.
    h.controller->applyStartupStatus();
    QVERIFY(h.run(&DictationController::prepareProvider));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider ready"));
    QCOMPARE(h.session.parakeetModelStatus(), QStringLiteral("Loaded"));
}

// failure is what the loader returns, cancelTask whether the test cancels the task instead. A
// cancelled task and a cancellation error must read the same to the user: a stopped download, not
// a failed load.
void TestDictationController::preparationFailure_data() {
    QTest::addColumn<std::optional<Error>>("failure");
    QTest::addColumn<bool>("cancelTask");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("modelStatus");

    const QString noNetwork = QStringLiteral("The download failed. Check the network connection and try again.");
    const QString stopped =
        QStringLiteral("Download stopped. The speech model is needed to transcribe; retry when you're ready.");
    // The error's leading "modelLoadFailed: " must not reach the banner. From "modelLoadFailed:
    // The download failed…" the expected message is "Couldn't prepare the speech model. The
    // download failed…".
    QTest::newRow("load failed") << std::optional<Error>(
                                        Error::failure(QStringLiteral("modelLoadFailed: ") + noNetwork))
                                 << false << QStringLiteral("Couldn't prepare the speech model. ") + noNetwork
                                 << QStringLiteral("Load failed");
    // The loader is given no error here, so the cancelled task is the one thing that can make this
    // preparation fail.
    QTest::newRow("preparation task cancelled")
        << std::optional<Error>() << true << stopped << QStringLiteral("Download stopped");
    QTest::newRow("cancellation error") << std::optional<Error>(Error::cancelled()) << false << stopped
                                        << QStringLiteral("Download stopped");
}

// A failed preparation still runs its callback and clears the preparing flag. The flag matters for
// the retry: were it left set, the next call would return at the guard and the model could not be
// loaded again.
void TestDictationController::preparationFailure() {
    QFETCH(std::optional<Error>, failure);
    QFETCH(bool, cancelTask);
    QFETCH(QString, message);
    QFETCH(QString, modelStatus);

    ControllerHarness h;
    h.loadFailure = failure;
    bool finished = false;
    h.controller->prepareProvider([&] { finished = true; });
    // The cancel comes after prepareProvider(), which registers the task, and before the event
    // loop turns. Later, the load might already have succeeded.
    if (cancelTask)
        h.session.task(SessionStore::Workflow::modelPrep).cancel();
    QVERIFY(QTest::qWaitFor([&] { return finished; }));

    QVERIFY(!h.controller->hasProvider());
    QVERIFY(!h.controller->isPreparingProvider());
    QCOMPARE(h.session.modelPrepState(), ModelPrepState::failed(message));
    QCOMPARE(h.session.parakeetModelStatus(), modelStatus);
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider failed to initialize"));
    // Compared by its beginning only, since the rest of the line differs from row to row. It must
    // also be the newest entry in the log.
    QVERIFY(h.session.debugEvents().last().message.startsWith(QStringLiteral("Parakeet provider failed: ")));

    // A later call tries again.
    h.loadFailure.reset();
    QVERIFY(h.run(&DictationController::prepareProvider));
    // One load for the failed attempt and one for the retry, in the cancelled row as well.
    QCOMPARE(h.loadCount, 2);
    QVERIFY(h.controller->hasProvider());
}

// loadHangs keeps the load open until the test calls pendingLoad(), and lastProgress is the
// callback the loader was given. Holding both lets the test choose the order in which reports and
// the end of the load arrive.
void TestDictationController::progressAppliesOnlyWhilePreparing() {
    ControllerHarness h;
    h.loadHangs = true;
    bool finished = false;
    h.controller->prepareProvider([&] { finished = true; });
    // Reports come from the loader's own thread.
    std::thread([progress = h.lastProgress] { progress(0.25, QStringLiteral("Downloading model")); }).join();
    // The join above guarantees that the report was sent, not that it was applied. That takes a
    // turn of the event loop, hence the retrying comparison.
    QTRY_COMPARE(h.session.modelPrepState(), ModelPrepState::preparing(0.25, QStringLiteral("Downloading model")));
    h.lastProgress(std::nullopt, QStringLiteral("Verifying"));
    QTRY_COMPARE(h.session.modelPrepState(), ModelPrepState::preparing(std::nullopt, QStringLiteral("Verifying")));
    // Queued before the load ends, applied after it: dropped.
    h.lastProgress(0.5, QStringLiteral("Unpacking"));
    // Ends the load within this call: finished is already true on the next line although no events
    // were processed. The report sent just before is therefore still queued when the state becomes
    // ready.
    h.pendingLoad();
    QVERIFY(finished);

    h.lastProgress(0.9, QStringLiteral("Late report"));
    QVERIFY(test::processEventsUntilQuiet());
    // Either dropped report, 0.5 or 0.9, would have turned the state back to preparing, so finding
    // it ready covers both.
    QCOMPARE(h.session.modelPrepState(), ModelPrepState::ready());
}

// The order of choice is: the selected key if the library has it, then the first preset marked
// default, then the first preset, and with an empty library the key as it was. withDefault marks
// both b and c, so "gone" giving b shows that the first default wins, and "c" staying c shows that
// a valid selection beats an earlier default.
void TestDictationController::promptSelectionFollowsTheLibrary_data() {
    QTest::addColumn<QList<PromptPreset>>("library");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    const QList<PromptPreset> withDefault{preset(QStringLiteral("a"), false), preset(QStringLiteral("b"), true),
                                          preset(QStringLiteral("c"), true)};
    const QList<PromptPreset> withoutDefault{preset(QStringLiteral("a"), false), preset(QStringLiteral("b"), false)};
    QTest::newRow("selected preset kept") << withDefault << QStringLiteral("c") << QStringLiteral("c");
    QTest::newRow("unknown key takes the first default")
        << withDefault << QStringLiteral("gone") << QStringLiteral("b");
    QTest::newRow("no default takes the first") << withoutDefault << QStringLiteral("gone") << QStringLiteral("a");
    QTest::newRow("empty library changes nothing")
        << QList<PromptPreset>() << QStringLiteral("gone") << QStringLiteral("gone");
}

void TestDictationController::promptSelectionFollowsTheLibrary() {
    QFETCH(QList<PromptPreset>, library);
    QFETCH(QString, selected);
    QFETCH(QString, expected);

    ControllerHarness h;
    h.promptLibrary = library;
    h.session.setSelectedPromptKey(selected);
    QVERIFY(h.run(&DictationController::prepareProvider));
    QCOMPARE(h.session.selectedPromptKey(), expected);
    // For the empty library the test checks the key alone and makes no demand on the list of
    // available prompts.
    if (!library.isEmpty())
        QCOMPARE(h.session.availablePrompts(), library);
}

// Each row stops the start at a different gate: the microphone permission, a preparation still
// running, and a load that fails. The status is the short text for the user, the log line the
// longer reason.
void TestDictationController::refusedStart_data() {
    QTest::addColumn<bool>("accessGranted");
    QTest::addColumn<bool>("loadHangs");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("microphone denied")
        << false << false << QStringLiteral("Microphone access denied")
        << QStringLiteral("Microphone permission denied — check that a microphone is connected and allowed in the "
                          "system's sound settings");
    QTest::newRow("model still preparing")
        << true << true << QStringLiteral("Preparing speech model — try again in a moment")
        << QStringLiteral("Record deferred: Parakeet model still downloading/loading (~450 MB on first run)");
    QTest::newRow("model failed")
        << true << false << QStringLiteral("Speech model unavailable — the banner above says why; press Retry there")
        << QStringLiteral("Record aborted: Parakeet provider unavailable (model download/load failed)");
}

// All refusals must leave the same picture behind: no recording, no audio started, no open stream.
// start() still calls back when it refuses, which is why run() is expected to succeed.
void TestDictationController::refusedStart() {
    QFETCH(bool, accessGranted);
    QFETCH(bool, loadHangs);
    QFETCH(QString, status);
    QFETCH(QString, logLine);

    ControllerHarness h;
    h.audio.accessGranted = accessGranted;
    h.loadHangs = loadHangs;
    // Set for every row but reached in the last one only. The denied row loads nothing, and the
    // hanging load is never completed.
    h.loadFailure = Error::failure(QStringLiteral("modelLoadFailed: offline"));
    if (loadHangs) // a preparation is already under way when Record is pressed
        h.controller->prepareProvider();
    QVERIFY(h.run(&DictationController::start));

    QCOMPARE(h.session.audioPipelineStatus(), status);
    QVERIFY(h.logged(logLine));
    QVERIFY(!h.session.isRecording());
    QCOMPARE(h.audio.startCount, 0);
    QVERIFY(!h.controller->hasOpenStream());
    // Permission is checked before the model, so a denied microphone costs no load. In the
    // preparing row the one load is the test's own, which shows that start() did not begin a
    // second.
    QCOMPARE(h.loadCount, accessGranted ? 1 : 0);
}

void TestDictationController::failedStartReturnsEverythingToIdle_data() {
    QTest::addColumn<bool>("streamFails");
    QTest::newRow("stream cannot open") << true;
    QTest::newRow("microphone cannot start") << false;
}

// The stream is opened before the microphone starts, so the two rows fail at different depths.
// When the microphone fails there is already a stream to undo, and when the stream fails there is
// none.
void TestDictationController::failedStartReturnsEverythingToIdle() {
    QFETCH(bool, streamFails);

    ControllerHarness h;
    if (streamFails)
        h.provider->openFailure = Error::failure(QStringLiteral("recogniser busy"));
    else
        h.audio.startFailure = Error::failure(QStringLiteral("device gone"));
    QVERIFY(h.run(&DictationController::start));

    QVERIFY(!h.session.isRecording());
    QCOMPARE(h.session.audioPipelineStatus(), QStringLiteral("Start failed"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Unable to start transcription"));
    QVERIFY(h.logged(QStringLiteral("Recording start failed: ") +
                     (streamFails ? QStringLiteral("recogniser busy") : QStringLiteral("device gone"))));
    QVERIFY(!h.controller->hasOpenStream());
    QVERIFY(!h.controller->isMemoryPollRunning());
    QVERIFY(!h.audio.isRunning());
    QVERIFY(!h.session.recordingStartedAt().has_value());
    if (!streamFails) {
        QCOMPARE(h.stream()->finishCount, 1); // the opened stream was ended, not left streaming
        // An event from the abandoned stream. The controller must no longer listen to it, or words
        // would show up in a session that is not recording.
        h.stream()->push(TranscriptionEvent::partial(QStringLiteral("late words")));
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(h.session.partialSegment(), QString());
    }
}

// A start resets what belongs to a single recording, such as the latency, and keeps what belongs
// to the note: its text, cursor and versions.
void TestDictationController::secondRecordingContinuesTheNote() {
    ControllerHarness h;
    h.session.setTranscriptText(QStringLiteral("History: cough."));
    // "History: cough." has 15 characters, so the cursor stands at the end. The final goes in
    // there, and the space before "No fever." is supplied by the insertion.
    h.session.setTranscriptCursor(15);
    TranscriptVersion version;
    version.id = QUuid::createUuid();
    version.title = QStringLiteral("Enhanced");
    h.session.appendVersion(version);
    // Left over from an earlier recording. The start must clear it, or the new recording would
    // show the old figure until its own first transcript.
    h.session.setFirstPartialLatencyMs(120);

    QVERIFY(h.startRecording());
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Streaming to Parakeet"));
    QCOMPARE(h.session.audioPipelineStatus(), QStringLiteral("Microphone active"));
    // The harness's clock moves when a test advances it, so the start time can be compared
    // exactly.
    QCOMPARE(h.session.recordingStartedAt(), std::optional<QDateTime>(h.clock.now()));
    QVERIFY(!h.session.firstPartialLatencyMs().has_value());
    QVERIFY(h.controller->isMemoryPollRunning());
    QVERIFY(h.logged(QStringLiteral("Parakeet stream started")));
    QVERIFY(h.logged(QStringLiteral("AudioCapture started")));

    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("No fever."), 0, 1)));
    QTRY_COMPARE(h.session.transcriptText(), QStringLiteral("History: cough. No fever."));
    QCOMPARE(h.session.versions().size(), 1);
}

// The audio thread appends each buffer to the stream itself: the GUI thread, held here in feed(), takes no part.
// The first buffer's time is its arrival, not the moment the GUI thread got to it.
void TestDictationController::aMicrophoneBufferReachesTheStreamWhileTheGuiThreadIsBlocked() {
    FedCaptureHarness h;
    QVERIFY(h.startRecording());
    // Runs what the start itself queued. Otherwise a pending event from the start could change the
    // levels later and be taken for the effect of the block.
    QCoreApplication::sendPostedEvents();
    const QList<double> levelsBefore = h.session.waveformSamples();

    h.microphone->feed(std::vector<float>(4096, 0.25f));
    // A plain comparison on purpose: the samples must be there as soon as feed() returns, with no
    // turn of the event loop.
    QCOMPARE(h.stream()->received.size(), size_t(4096));
    QCOMPARE(h.session.waveformSamples(), levelsBefore); // the GUI thread has not run yet
    // Time passes between the block's arrival and the moment the GUI thread handles it. With the
    // arrival as zero the partial below is timed at 250 ms; with the GUI thread's moment as zero
    // it would be 0.
    h.clock.advanceMs(250);
    QCoreApplication::sendPostedEvents();
    QVERIFY(h.session.waveformSamples() != levelsBefore);
    QCOMPARE(h.session.audioPipelineStatus(), QStringLiteral("Streaming audio"));

    h.stream()->push(TranscriptionEvent::partial(QStringLiteral("chest pain")));
    QTRY_COMPARE(h.session.partialSegment(), QStringLiteral("chest pain"));
    QCOMPARE(h.session.firstPartialLatencyMs(), std::optional<double>(250));
}

// A capture far faster than real time wakes the GUI thread at most once per collection interval, and the newest
// level still arrives without a further buffer.
void TestDictationController::levelsReachTheSessionAtMostTwentyTimesASecond() {
    FedCaptureHarness h;
    QVERIFY(h.startRecording());
    QCoreApplication::sendPostedEvents();
    int levelChanges = 0;
    QObject counter;
    // counter serves as the connection's context. It is declared after levelChanges and so
    // destroyed first, which ends the connection before the variable it writes to goes away.
    connect(&h.session, &SessionStore::fieldChanged, &counter, [&levelChanges](SessionStore::Field field) {
        levelChanges += field == SessionStore::Field::waveformSamples ? 1 : 0;
    });

    // 300 blocks of 4096 samples are 76.8 s of audio at 16 kHz, handed over with pauses of a
    // millisecond.
    constexpr int buffers = 300;
    std::atomic_bool fed = false;
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread input([&] {
        for (int i = 0; i < buffers; ++i) {
            // 0.05 gives the level 0.4; the last buffer's 0.1 gives 0.8.
            h.microphone->deliver(std::vector<float>(4096, i + 1 == buffers ? 0.1f : 0.05f));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fed = true;
    });
    // The bound 0.7 lies between the two levels, so the last block alone can satisfy it. Waiting
    // this way also turns the event loop while the other thread feeds, without which no level
    // would be collected.
    QTRY_VERIFY_WITH_TIMEOUT(fed && h.session.waveformSamples().last() > 0.7, 30000);
    const qint64 ms = elapsed.elapsed();
    input.join();

    QCOMPARE(h.stream()->received.size(), size_t(buffers) * 4096);
    // The limit grows with the measured time, so a slow machine does not fail the test. At twenty
    // collections a second the interval is 50 ms, and 600 ms would allow 600 / 50 + 2 = 14 changes
    // for the 300 blocks.
    const qint64 allowed = ms / MicrophoneStream::collectIntervalMs + 2; // one more for where the window falls
    QVERIFY2(levelChanges <= allowed,
             qPrintable(QStringLiteral("%1 level changes in %2 ms").arg(levelChanges).arg(ms)));
    // Without this, a session that signalled nothing would pass the upper limit with zero changes.
    QVERIFY(levelChanges > 0);
}

void TestDictationController::thePipelineStatusSpeaksOnceNotPerBuffer() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    // Connected after the start, so the list begins with the first status a buffer causes and not
    // with the one the start sets.
    QStringList statuses;
    QObject counter;
    connect(&h.session, &SessionStore::fieldChanged, &counter, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::audioPipelineStatus)
            statuses.append(h.session.audioPipelineStatus());
    });
    for (int i = 1; i <= 5; ++i) {
        // Each buffer taken in on its own: its level is the newest bar.
        h.audio.deliver(kBuffer, float(i) / 10);
        // The expected value goes through float as the delivered level did: 0.1f widened to double
        // is not 0.1. Waiting for each level also keeps the buffers in separate collections, since
        // five gathered in one could not show that later ones stay silent.
        QTRY_COMPARE(h.session.waveformSamples().last(), double(float(i) / 10));
    }
    QCOMPARE(h.stream()->received.size(), 5 * kBuffer.size());
    QCOMPARE(statuses, QStringList{QStringLiteral("Streaming audio")});

    // A refused buffer says so once, and the next accepted one that streaming goes on.
    h.stream()->appendFailure = TranscriptionError::audioFormatUnsupported().toError();
    h.audio.deliver(kBuffer);
    h.audio.deliver(kBuffer);
    // Two buffers were refused. A second "Stream error" would show up in the comparison of the
    // whole list at the end.
    QTRY_COMPARE(statuses.size(), 2);
    h.stream()->appendFailure.reset();
    h.audio.deliver(kBuffer);
    QTRY_COMPARE(statuses.size(), 3);
    QCOMPARE(statuses, (QStringList{QStringLiteral("Streaming audio"), QStringLiteral("Stream error"),
                                    QStringLiteral("Streaming audio")}));
}

// Follows one recording through the kinds of event a stream sends: each partial replaces the one
// in view, a final clears it and adds to the note, and the voice activity events are merely
// logged.
void TestDictationController::eventsReachTheSession() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    // The level travels with the buffer as an argument here and is not worked out from the
    // samples. This first buffer also sets the zero point for the latency below.
    h.audio.deliver(kBuffer, 0.5f);
    QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
    QTRY_COMPARE(h.session.audioPipelineStatus(), QStringLiteral("Streaming audio"));
    QCOMPARE(h.session.waveformSamples().last(), 0.5);

    // A blank partial does not count as the first transcript; the next real one does.
    h.stream()->push(TranscriptionEvent::partial(QStringLiteral("   ")));
    QTRY_COMPARE(h.session.partialSegment(), QStringLiteral("   "));
    QVERIFY(!h.session.firstPartialLatencyMs().has_value());
    // No time has passed on the clock since the first buffer, so the next partial is expected at
    // exactly 640 ms. Had the blank one been counted, the latency would have stayed at its value
    // of 0.
    h.clock.advanceMs(640);
    h.stream()->push(TranscriptionEvent::partial(QStringLiteral("chest pain")));
    QTRY_COMPARE(h.session.partialSegment(), QStringLiteral("chest pain"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Receiving partial transcript"));
    QCOMPARE(h.session.firstPartialLatencyMs(), std::optional<double>(640));
    QVERIFY(h.logged(QStringLiteral("First transcript at 640 ms")));

    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Chest pain since Tuesday."), 0.2, 2.4)));
    h.stream()->push(TranscriptionEvent::vadStart());
    h.stream()->push(TranscriptionEvent::vadEnd());
    // Events are handled in the order they were pushed. Once the last of them is logged the final
    // has been dealt with too, so plain comparisons are enough from here on.
    QTRY_VERIFY(h.logged(QStringLiteral("VAD end")));
    QCOMPARE(h.session.partialSegment(), QString());
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Chest pain since Tuesday."));
    QCOMPARE(h.session.recordedSegments().size(), 1);
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Committed transcript segment"));
    QVERIFY(h.logged(QStringLiteral("Final transcript: Chest pain since Tuesday.")));
    QVERIFY(h.logged(QStringLiteral("VAD start")));
    // The final that followed must not report a first transcript again.
    QCOMPARE(h.countLogged(QStringLiteral("First transcript at 640 ms")), 1);
}

// The recogniser confirms an utterance a window at a time: the finals said in one go carry it on, so the editor
// undoes them together; one after a pause, or the first of a recording, starts a step of its own.
void TestDictationController::finalsOfOneUtteranceMakeOneUndoStep() {
    ControllerHarness h;
    h.session.setTranscript(QString(), 0);
    QVERIFY(h.startRecording());
    // Taken after the start, so that the edits fetched below are those made by the three finals.
    const quint64 before = h.session.transcriptRevision();
    // The pauses decide the grouping. From 1.1 to 1.3 is 0.2 s, so the second final continues the
    // first; from 2.2 to 3.6 is 1.4 s, so the third starts a step of its own. That gives false,
    // true, false.
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Chest pain"), 0.3, 1.1)));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("since Tuesday."), 1.3, 2.2)));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("No fever."), 3.6, 4.4)));
    QTRY_COMPARE(h.session.transcriptText(), QStringLiteral("Chest pain since Tuesday. No fever."));
    const std::optional<QList<SessionStore::TranscriptEdit>> edits = h.session.transcriptEditsSince(before);
    QVERIFY(edits);
    QList<bool> continues;
    for (const SessionStore::TranscriptEdit& edit : *edits)
        continues.append(edit.continuesUtterance);
    QCOMPARE(continues, (QList<bool>{false, true, false}));
}

// Dictated text may stand in the session's own debug log but not in the lines printed by the
// process. The test catches the printed lines and searches them.
void TestDictationController::dictatedTextNeverReachesStandardOutput() {
    QStringList printed;
    // The sink serves the whole process and refers to a local list. The inner block destroys the
    // harness while the sink is still in place, so lines printed during teardown are searched as
    // well.
    log::setPrintSinkForTesting([&printed](const QString& line) { printed.append(line); });
    {
        ControllerHarness h;
        QVERIFY(h.startRecording());
        h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Jane Citizen has angina"), 0, 2)));
        QTRY_COMPARE(h.session.transcriptText(), QStringLiteral("Jane Citizen has angina"));
        QVERIFY(h.run(&DictationController::stop));
    }
    // Must happen before printed goes out of scope, as the sink writes to it by reference.
    log::setPrintSinkForTesting({});
    // Proves that the sink caught this recording's lines. With an empty list the search below
    // would pass without having looked at anything.
    QVERIFY(printed.contains(QStringLiteral("[Vantrel Debug] Stop pressed")));
    for (const QString& line : printed)
        QVERIFY2(!line.contains(QStringLiteral("angina")), qPrintable(line));
}

// The reason for a failure can itself quote the file's name. The session's log keeps it in full,
// while the printed lines must leave the name out whether it comes from the path or from the
// reason.
void TestDictationController::aFailedImportKeepsTheFilesNameOffStandardOutput() {
    const QString reason =
        QStringLiteral("The audio file \u201CJane Citizen consult.wav\u201D could not be read: it holds no audio.");
    QStringList printed;
    log::setPrintSinkForTesting([&printed](const QString& line) { printed.append(line); });
    {
        ControllerHarness h;
        h.provider->batchResult = Error::failure(reason);
        bool done = false;
        h.controller->importAudio(QStringLiteral("/recordings/Jane Citizen consult.wav"), [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }));
        QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Import failed"));
        QVERIFY(h.logged(QStringLiteral("Import failed: ") + reason));
    }
    log::setPrintSinkForTesting({});
    // Guards the loop below against passing on an empty list.
    QVERIFY(!printed.isEmpty());
    for (const QString& line : printed)
        QVERIFY2(!line.contains(QStringLiteral("Citizen")), "a printed line names the file");
}

// Stopping takes several turns of the event loop: the capture ends, the stream is finished, its
// last events are taken in, and then it is released and the note saved. Saving or releasing any
// earlier would lose the last words.
void TestDictationController::stopDeliversTheTailBeforeReleasingTheStream() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Plan:"), 0, 1)));
    // The stream sends these when it is finished. The final repeats the partial's words, so the
    // note must hold "review in" once: a partial left in view at the stop must not be added on top
    // of its final.
    h.stream()->tailOnFinish = {
        TranscriptionEvent::partial(QStringLiteral("review in")),
        TranscriptionEvent::finalSegment(segment(QStringLiteral("review in two weeks."), 1, 3))};
    // A buffer captured just before the stop still reaches the stream before it is finished.
    h.audio.deliver(kBuffer);
    QVERIFY(h.run(&DictationController::stop));

    QCOMPARE(h.stream()->received.size(), kBuffer.size());
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Plan: review in two weeks."));
    QCOMPARE(h.session.recordedSegments().size(), 2);
    QVERIFY(!h.controller->hasOpenStream());
    QVERIFY(h.logged(QStringLiteral("Parakeet stream finished")));
    // A single snapshot, and its text includes the tail, so it was taken after the last final and
    // not when Stop was pressed.
    QCOMPARE(h.history.upserts.size(), 1);
    QCOMPARE(h.history.upserts.first().transcriptText, QStringLiteral("Plan: review in two weeks."));
}

// The factor is the end of the recognised audio divided by the recording's length: 3.0 s in 4.0 s
// gives 0.75. With no final the length itself takes the place of the audio, giving 1.0, and a
// recording of no length has no factor, which avoids a division by zero.
void TestDictationController::stopMeasuresTheRecording_data() {
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<double>("finalEnd");
    QTest::addColumn<std::optional<double>>("realtimeFactor");

    QTest::newRow("no final segment") << qint64(4000) << 0.0 << std::optional<double>(1.0);
    QTest::newRow("final segment") << qint64(4000) << 3.0 << std::optional<double>(0.75);
    QTest::newRow("zero length") << qint64(0) << 0.0 << std::optional<double>();
}

void TestDictationController::stopMeasuresTheRecording() {
    QFETCH(qint64, durationMs);
    QFETCH(double, finalEnd);
    QFETCH(std::optional<double>, realtimeFactor);

    ControllerHarness h;
    QVERIFY(h.startRecording());
    if (finalEnd > 0)
        h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("words"), 0, finalEnd)));
    // Makes sure that the final is taken in during the recording. In the rows without one the
    // count is already 0 and the wait ends at once.
    QTRY_COMPARE(h.session.recordedSegments().size(), finalEnd > 0 ? 1 : 0);
    h.clock.advanceMs(durationMs);
    QVERIFY(h.run(&DictationController::stop));

    QCOMPARE(h.session.recordingDurationSeconds(), std::optional<double>(durationMs / 1000.0));
    QCOMPARE(h.session.realtimeFactor(), realtimeFactor);
    QVERIFY(!h.session.isRecording());
    QVERIFY(!h.session.recordingStartedAt().has_value());
    QCOMPARE(h.session.audioPipelineStatus(), QStringLiteral("Idle"));
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider ready"));
    // The resting waveform: 48 bars, all at 0.08. No level from the recording may be left on
    // screen.
    QCOMPARE(h.session.waveformSamples(), QList<double>(48, 0.08));
    QVERIFY(!h.controller->isMemoryPollRunning());
    QVERIFY(!h.audio.isRunning());
}

// The callback still runs, so a caller may wait for a stop without checking first whether anything
// is recording. Nothing else happens: no log line, no stop of the audio, no snapshot.
void TestDictationController::stopWhileIdleDoesNothing() {
    ControllerHarness h;
    const qsizetype lines = h.session.debugEvents().size();
    QVERIFY(h.run(&DictationController::stop));
    QCOMPARE(h.session.debugEvents().size(), lines);
    QCOMPARE(h.audio.stopCount, 0);
    QVERIFY(h.history.upserts.isEmpty());
}

// The phrase counts when it ends the segment, whatever its capitals or closing full stop. It is
// then cut from the text: "Take two tablets daily stop dictation" leaves "Take two tablets daily".
// The phrase alone leaves nothing, so no segment is recorded, and in the middle of a sentence it
// is dictated like other words.
void TestDictationController::voiceStopCommand_data() {
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<int>("segments");

    QTest::newRow("words then the phrase")
        << QStringLiteral("Take two tablets daily stop dictation") << QStringLiteral("Take two tablets daily") << 1;
    QTest::newRow("phrase alone with punctuation") << QStringLiteral("Stop dictation.") << QString() << 0;
    QTest::newRow("phrase inside the text is dictated")
        << QStringLiteral("stop dictation if dizzy") << QStringLiteral("stop dictation if dizzy") << 1;
}

void TestDictationController::voiceStopCommand() {
    QFETCH(QString, spoken);
    QFETCH(QString, transcript);
    QFETCH(int, segments);

    ControllerHarness h;
    QVERIFY(h.startRecording());
    h.audio.deliver(kBuffer, 0.5f); // the first frame: a final transcript would now be timed
    QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
    h.stream()->push(TranscriptionEvent::finalSegment(segment(spoken, 0.5, 2.5)));
    // A row stops the recording exactly when the phrase was cut from its text, so the table needs
    // no column for it.
    const bool stops = transcript != spoken;
    if (stops)
        QTRY_VERIFY(!h.session.isRecording());
    else
        QTRY_COMPARE(h.session.recordedSegments().size(), segments);

    QCOMPARE(h.session.transcriptText(), transcript);
    QCOMPARE(h.session.recordedSegments().size(), segments);
    if (segments > 0)
        QCOMPARE(h.session.recordedSegments().first().text, transcript);
    QCOMPARE(h.logged(QStringLiteral("Voice command: \"stop dictation\" -> stop")), stops);
    QCOMPARE(h.countLogged(QStringLiteral("Stop pressed")), stops ? 1 : 0);
    // The segment that carried the phrase is no final transcript: neither logged as one nor timed, whatever of it
    // went into the note.
    const bool anyFinalLogged =
        std::any_of(h.session.debugEvents().cbegin(), h.session.debugEvents().cend(), [](const DebugEvent& event) {
            return event.message.startsWith(QStringLiteral("Final transcript: "));
        });
    QCOMPARE(anyFinalLogged, !stops);
    // Time counts from the buffer delivered above, so a missing value means that the segment was
    // left out of the timing and not that there was nothing to time it from.
    QCOMPARE(h.session.firstPartialLatencyMs().has_value(), !stops);
    if (stops)
        QVERIFY(!h.controller->hasOpenStream());
}

// A stop phrase queues the stop instead of running it on the spot, so a further final can arrive
// in between. Its words still belong to the note, but it must not log the command or press Stop a
// second time.
void TestDictationController::secondStopPhraseCommitsTextButStopsOnce() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    // Makes the recording 2 s long, against which the finals' end at 4 s is measured below.
    h.clock.advanceMs(2000);
    // Both segments are handled before the queued stop runs.
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("Review bloods stop dictation"), 0, 2)));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("in a week stop dictation"), 2, 4)));
    QTRY_VERIFY(!h.session.isRecording());
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Review bloods in a week"));
    QCOMPARE(h.countLogged(QStringLiteral("Stop pressed")), 1);
    QCOMPARE(h.countLogged(QStringLiteral("Voice command: \"stop dictation\" -> stop")), 1);
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider ready"));
    // Segments that carried the phrase still count towards the recognised audio: 4 s in 2 s.
    QCOMPARE(h.session.realtimeFactor(), std::optional<double>(2.0));
}

// A final that ends with the beginning of the phrase is held back until the next one shows whether
// the phrase goes on. If it does, the phrase words are dropped from the note; if not, the held
// words are dictated text. The recording's end settles it too, as in "Review and stop".
void TestDictationController::stopPhraseAcrossFinals_data() {
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QStringList>("finals");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<bool>("stops");

    const QString shipped = QStringLiteral("stop dictation");
    const QString threeWords = QStringLiteral("stop the recording");
    QTest::newRow("phrase split over two finals")
        << shipped << QStringList{"Take two tablets", "daily stop", "dictation."}
        << QStringLiteral("Take two tablets daily") << true;
    // A full stop after a final made up of nothing but phrase words does not break the phrase. The
    // last row differs: there the full stop closes a sentence that has other words in it, and the
    // two finals are plain text.
    QTest::newRow("phrase word by word") << shipped << QStringList{"Stop.", "dictation."} << QString() << true;
    QTest::newRow("a dictated stop") << shipped << QStringList{"Tell him to stop", "smoking."}
                                     << QStringLiteral("Tell him to stop smoking.") << false;
    QTest::newRow("a stop as the last word")
        << shipped << QStringList{"Review and stop"} << QStringLiteral("Review and stop") << false;
    QTest::newRow("three words over three finals")
        << threeWords << QStringList{"Done.", "Stop", "the", "recording."} << QStringLiteral("Done.") << true;
    QTest::newRow("three finals that are not the phrase")
        << threeWords << QStringList{"Stop", "the", "bleeding."} << QStringLiteral("Stop the bleeding.") << false;
    // The second "stop" does not continue "stop the recording" but can begin it. The first is
    // given up as dictated text, the second starts the match afresh, and the note keeps one
    // "Stop".
    QTest::newRow("a new start after a broken one")
        << threeWords << QStringList{"Stop", "stop", "the recording"} << QStringLiteral("Stop") << true;
    QTest::newRow("a sentence end between the words")
        << shipped << QStringList{"Please stop.", "Dictation."} << QStringLiteral("Please stop. Dictation.") << false;
}

void TestDictationController::stopPhraseAcrossFinals() {
    QFETCH(QString, phrase);
    QFETCH(QStringList, finals);
    QFETCH(QString, transcript);
    QFETCH(bool, stops);

    ControllerHarness h;
    h.voiceCommands.setPhrase(phrase);
    QVERIFY(h.startRecording());
    // The finals follow each other without a gap, each a second long, so no pause in speech
    // separates the words of the phrase.
    double start = 0;
    for (const QString& text : finals) {
        h.stream()->push(TranscriptionEvent::finalSegment(segment(text, start, start + 1)));
        start += 1;
    }
    if (stops) {
        QTRY_VERIFY(!h.session.isRecording());
    } else {
        // The recording goes on; a held final reaches the note when the recording ends, and is in view till then.
        QVERIFY(test::processEventsUntilQuiet());
        QVERIFY(h.session.isRecording());
        // While a final is held its words are in the partial and not yet in the note, so the two
        // together must show all that was said.
        const QString shown = h.session.transcriptText() + h.session.partialSegment();
        // The two parts are joined without a space between them, so spaces are taken out on both
        // sides: "Review and stop" is compared as "Reviewandstop".
        QCOMPARE(shown.simplified().remove(QLatin1Char(' ')), QString(transcript).remove(QLatin1Char(' ')));
        QVERIFY(h.run(&DictationController::stop));
    }
    QCOMPARE(h.session.transcriptText(), transcript);
    QCOMPARE(h.countLogged(QStringLiteral("Voice command: \"") + phrase + QStringLiteral("\" -> stop")), stops ? 1 : 0);
    // The segments, joined by single spaces, must give the note itself. This catches phrase words
    // left in a segment, and an empty segment too, which would add a space of its own.
    QString recorded;
    for (const TranscriptSegment& committed : h.session.recordedSegments())
        recorded += (recorded.isEmpty() ? QString() : QStringLiteral(" ")) + committed.text;
    QCOMPARE(recorded, transcript);
}

// Errors arrive by two routes and appear in two places: one sent by the stream as an event sets
// the transcription status, one returned for a refused buffer sets the audio status. Neither ends
// the recording.
void TestDictationController::streamErrorsKeepTheRecordingRunning() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    h.stream()->push(TranscriptionEvent::failure(Error::failure(QStringLiteral("decoder overflow"))));
    QTRY_COMPARE(h.session.transcriptionStatus(), QStringLiteral("Transcription error"));
    QVERIFY(h.logged(QStringLiteral("Transcription error: decoder overflow")));

    h.stream()->appendFailure = TranscriptionError::audioFormatUnsupported().toError();
    h.audio.deliver(kBuffer);
    QTRY_COMPARE(h.session.audioPipelineStatus(), QStringLiteral("Stream error"));
    QVERIFY(h.logged(QStringLiteral("Stream error: audioFormatUnsupported")));
    QVERIFY(h.session.isRecording());

    h.stream()->appendFailure.reset();
    h.audio.deliver(kBuffer);
    // One buffer's worth of samples: the refused buffer was not counted, and the next was accepted
    // once the error was gone.
    QTRY_COMPARE(h.stream()->received.size(), kBuffer.size());
}

void TestDictationController::framesAfterReleaseAreDropped() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    // The test's own share of the stream, so that it can still be examined after the controller
    // has let go of it.
    std::shared_ptr<ScriptedStream> stream = h.stream();
    QVERIFY(h.run(&DictationController::stop));
    const QString status = h.session.audioPipelineStatus();
    // Calls the callback that the audio source was given at the start, as a source would that had
    // a block under way when it was stopped.
    h.audio.staleFrames(kBuffer);
    QVERIFY(test::processEventsUntilQuiet());
    QCOMPARE(stream->received.size(), size_t(0));
    QCOMPARE(h.session.audioPipelineStatus(), status);
}

// The stop closes the stream's intake at once: a buffer the source hands over while the stream is finishing is
// dropped, never appended to a finished stream.
void TestDictationController::aBufferArrivingDuringTheStopIsNotAppended() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    std::shared_ptr<ScriptedStream> stream = h.stream();
    bool stopped = false;
    h.controller->stop([&stopped] { stopped = true; });
    QVERIFY(!stopped); // the stream's tail is still to come
    h.audio.staleFrames(kBuffer);
    QVERIFY(QTest::qWaitFor([&] { return stopped; }));
    QCOMPARE(stream->received.size(), size_t(0));
    QCOMPARE(stream->appendsAfterFinish.load(), 0);
}

// A source that goes on delivering from its own thread while the GUI thread stops the recording: every buffer
// either reaches the stream before finish() or nothing at all.
void TestDictationController::aSourceDeliveringThroughTheStopNeverReachesAFinishedStream() {
    ControllerHarness h;
    QVERIFY(h.startRecording());
    std::shared_ptr<ScriptedStream> stream = h.stream();
    // Copied before the thread starts, so the thread uses its own callback and does not read the
    // audio source while the GUI thread is stopping it.
    const AudioSource::FramesCallback frames = h.audio.staleFrames;
    std::atomic_bool stopFeeding = false;
    std::atomic_int delivered = 0;
    std::thread input([&] {
        while (!stopFeeding) {
            frames(kBuffer);
            ++delivered;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the stream keeps every sample
        }
    });
    // Deliveries are well under way before the stop, so that it falls among them.
    QTRY_VERIFY(delivered > 10);
    QVERIFY(h.run(&DictationController::stop));
    const int atStop = delivered;
    // Ten further deliveries show that the source kept calling after the stop had finished.
    // Without them the check for late appends would prove little.
    QTRY_VERIFY(delivered > atStop + 10);
    stopFeeding = true;
    // The thread uses local variables by reference, so it has to end before they go out of scope.
    input.join();

    // Shows that the source was really feeding the stream before the stop. A stream that got
    // nothing would pass the check for late appends as well.
    QVERIFY(!stream->received.empty());
    QCOMPARE(stream->finishCount, 1);
    QCOMPARE(stream->appendsAfterFinish.load(), 0);
}

// The readings are served in turn. After 300, no reading, 700 and 500 the peak stands at 300, 300,
// 700 and 700: a reading that could not be taken leaves it alone, and a lower one does not bring
// it down.
void TestDictationController::memoryPollKeepsThePeak() {
    ControllerHarness h;
    h.residentReadings = {std::optional<quint64>(300), std::nullopt, std::optional<quint64>(700),
                          std::optional<quint64>(500)};
    QVERIFY(h.startRecording());
    QCOMPARE(h.session.peakResidentBytes(), std::optional<quint64>(300)); // sampled at once
    QTRY_COMPARE_WITH_TIMEOUT(h.session.peakResidentBytes(), std::optional<quint64>(700), 3000);
    // The fourth reading is the lower one. Checking the peak before it was taken would not show
    // that the peak is kept.
    QTRY_VERIFY_WITH_TIMEOUT(h.residentReads >= 4, 3000);
    QCOMPARE(h.session.peakResidentBytes(), std::optional<quint64>(700));

    QVERIFY(h.run(&DictationController::stop));
    const int reads = h.residentReads;
    QTest::qWait(MemoryPoll::intervalMs + 100); // past the next poll, had it kept polling
    QCOMPARE(h.residentReads, reads);
}

// Recording for a command uses the same kind of stream, but the capture target sends its events to
// the command fields. The note, its segments and the transcription status stay out of it, and the
// stop phrase is ordinary text here.
void TestDictationController::commandMicrophoneWritesOnlyTheTerminal() {
    ControllerHarness h;
    h.session.setTranscriptText(QStringLiteral("Note."));
    QVERIFY(h.run(&DictationController::startCommandMic));
    QVERIFY(h.session.isCommandRecording());
    QVERIFY(!h.session.isRecording());
    QCOMPARE(h.controller->captureTarget(), DictationController::CaptureTarget::command);

    h.stream()->push(TranscriptionEvent::partial(QStringLiteral("make it")));
    QTRY_COMPARE(h.session.commandPartial(), QStringLiteral("make it"));
    h.stream()->push(TranscriptionEvent::finalSegment(segment(QStringLiteral("make it shorter stop dictation"), 0, 1)));
    h.stream()->push(TranscriptionEvent::failure(Error::failure(QStringLiteral("ignored"))));
    h.stream()->push(TranscriptionEvent::partial(QStringLiteral("and formal")));
    // The last event pushed. Once it is in view, the final and the error before it have been
    // handled as well.
    QTRY_COMPARE(h.session.commandPartial(), QStringLiteral("and formal"));
    QCOMPARE(h.session.commandText(), QStringLiteral("make it shorter stop dictation"));

    QVERIFY(h.run(&DictationController::stopCommandMic));
    // The stop adds the partial still in view to the command, so words the stream had not yet
    // confirmed are kept: "…stop dictation" is followed by "and formal".
    QCOMPARE(h.session.commandText(), QStringLiteral("make it shorter stop dictation and formal"));
    QCOMPARE(h.session.commandPartial(), QString());
    QVERIFY(!h.session.isCommandRecording());
    // Back at the default, or the next dictation would go into the command field instead of the
    // note.
    QCOMPARE(h.controller->captureTarget(), DictationController::CaptureTarget::transcript);
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Note."));
    QVERIFY(h.session.recordedSegments().isEmpty());
    QCOMPARE(h.session.transcriptionStatus(), QStringLiteral("Provider ready"));
    QVERIFY(!h.controller->hasOpenStream());

    // Called again while not dictating, it changes nothing.
    const qsizetype lines = h.session.debugEvents().size();
    QVERIFY(h.run(&DictationController::stopCommandMic));
    QCOMPARE(h.session.debugEvents().size(), lines);
}

// The first row meets all the conditions and each later row breaks one of them: the setting, the
// absence of a version, a text that is more than white space, and no enhancement already running.
void TestDictationController::autoEnhanceAfterStop_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("dictated");
    QTest::addColumn<bool>("hasVersion");
    QTest::addColumn<bool>("enhancing");
    QTest::addColumn<bool>("starts");

    QTest::newRow("fresh dictation") << true << QStringLiteral("Chest pain.") << false << false << true;
    QTest::newRow("switched off") << false << QStringLiteral("Chest pain.") << false << false << false;
    QTest::newRow("a version exists") << true << QStringLiteral("Chest pain.") << true << false << false;
    QTest::newRow("only white space dictated") << true << QStringLiteral(" \n ") << false << false << false;
    QTest::newRow("an enhance runs") << true << QStringLiteral("Chest pain.") << false << true << false;
}

void TestDictationController::autoEnhanceAfterStop() {
    QFETCH(bool, enabled);
    QFETCH(QString, dictated);
    QFETCH(bool, hasVersion);
    QFETCH(bool, enhancing);
    QFETCH(bool, starts);

    ControllerHarness h;
    h.settings.setValue(SettingsKeys::autoEnhanceOnStop, enabled);
    if (hasVersion) {
        TranscriptVersion version;
        version.id = QUuid::createUuid();
        version.title = QStringLiteral("Enhanced");
        h.session.appendVersion(version);
    }
    h.session.setIsEnhancing(enhancing);
    h.session.setTranscriptText(dictated);
    const QString statusBefore = h.session.enhancementStatus();
    QVERIFY(h.startRecording());
    QString statusAtStop;
    // A value that no count can have, so a snapshot count that was never taken cannot be mistaken
    // for zero.
    int snapshotsAtStop = -1;
    bool stopped = false;
    // Records the state at the moment the stop reports back, which comes before the queued
    // enhancement runs. Read after the event loop has turned, the status would already be the
    // refusal.
    h.controller->stop([&] {
        statusAtStop = h.session.enhancementStatus();
        snapshotsAtStop = int(h.history.upserts.size());
        stopped = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return stopped; }));
    QVERIFY(test::processEventsUntilQuiet());

    QCOMPARE(h.logged(QStringLiteral("Auto-enhance on stop")), starts);
    // The run itself starts a turn later and refuses: this build has no back end for the selected one.
    const QString reason = QStringLiteral("Cloud (AWS Bedrock — AU) is not available in this version.");
    const QString refusal = QStringLiteral("Enhance aborted: Cloud (AWS Bedrock — AU) unavailable — ") + reason;
    QCOMPARE(h.logged(refusal), starts);
    if (starts) {
        QCOMPARE(statusAtStop, QStringLiteral("Enhancing automatically…"));
        QCOMPARE(h.session.enhancementStatus(), reason);
        const Task run = h.session.task(SessionStore::Workflow::enhance);
        // The task was started, has ended and was not cancelled, so the run came to its own end by
        // refusing.
        QVERIFY(!run.isEmpty() && !run.isRunning() && !run.isCancelled());
        // The history snapshot was taken before the enhance started.
        QCOMPARE(snapshotsAtStop, 1);
    } else {
        QCOMPARE(h.session.enhancementStatus(), statusBefore);
        QVERIFY(h.session.task(SessionStore::Workflow::enhance).isEmpty());
    }
    // The refused run must not leave the flag set, and where an enhancement was already running
    // the flag must not be cleared.
    QCOMPARE(h.session.isEnhancing(), enhancing);

    // Each recording may start one: a later recording starts another, since the refused run added no version.
    QVERIFY(h.startRecording());
    QVERIFY(h.run(&DictationController::stop));
    QVERIFY(test::processEventsUntilQuiet());
    QCOMPARE(h.countLogged(QStringLiteral("Auto-enhance on stop")), starts ? 2 : 0);
}

// The enhancement is queued before the stop reports back and runs a turn later. A cancel inside
// the callback falls into that gap, and the run must then do nothing at all.
void TestDictationController::autoEnhanceCancelledBeforeItRuns() {
    ControllerHarness h;
    h.settings.setValue(SettingsKeys::autoEnhanceOnStop, true);
    h.session.setTranscriptText(QStringLiteral("Chest pain."));
    QVERIFY(h.startRecording());
    bool stopped = false;
    Task pending;
    h.controller->stop([&] {
        // The handle is copied before the cancel because the session drops its own. Afterwards the
        // copy reports the cancellation while the session has no task left.
        pending = h.session.task(SessionStore::Workflow::enhance);
        h.session.cancelTask(SessionStore::Workflow::enhance);
        stopped = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return stopped; }));
    QVERIFY(test::processEventsUntilQuiet());
    QVERIFY(h.logged(QStringLiteral("Auto-enhance on stop")));
    // The announcement "Auto-enhance on stop" does not begin with "Enhance", so this looks for
    // lines of the run itself, including a refusal.
    for (const DebugEvent& event : h.session.debugEvents())
        QVERIFY2(!event.message.startsWith(QStringLiteral("Enhance")), qPrintable(event.message));
    QVERIFY(pending.isCancelled());
    QVERIFY(h.session.task(SessionStore::Workflow::enhance).isEmpty());
}

// Both refusals come before the import touches the session, so the note on screen survives. The
// first is decided at once and calls back within the call; the second has to try loading the model
// and calls back later.
void TestDictationController::importRefusals() {
    ControllerHarness h;
    h.session.setTranscriptText(QStringLiteral("Dictated so far."));
    QVERIFY(h.startRecording());
    bool done = false;
    h.controller->importAudio(QStringLiteral("/recordings/consult.wav"), [&] { done = true; });
    QVERIFY(done);
    QVERIFY(h.logged(QStringLiteral("Import aborted: stop recording first")));
    QCOMPARE(h.session.transcriptText(), QStringLiteral("Dictated so far."));
    QVERIFY(h.run(&DictationController::stop));

    ControllerHarness offline;
    offline.loadFailure = Error::failure(QStringLiteral("modelLoadFailed: offline"));
    offline.session.setTranscriptText(QStringLiteral("Kept."));
    // Left true by the first half, it would end the wait below at once.
    done = false;
    offline.controller->importAudio(QStringLiteral("/recordings/consult.wav"), [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }));
    QVERIFY(offline.logged(QStringLiteral("Import aborted: Parakeet provider unavailable")));
    QCOMPARE(offline.session.transcriptText(), QStringLiteral("Kept."));
    QVERIFY(!offline.session.isProcessing());
}

// snapshots counts what the import itself adds to the history, on top of the one saved for the
// previous note. A result of nothing but spaces counts as no speech and adds none, like a failure.
void TestDictationController::importOutcome_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("recognised");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("snapshots");

    QTest::newRow("speech") << false << QStringLiteral(" Patient reports dizziness. ")
                            << QStringLiteral("Imported file transcribed")
                            << QStringLiteral("Import complete in 4.00 s") << 1;
    QTest::newRow("no speech") << false << QStringLiteral("  ") << QStringLiteral("No speech found in file")
                               << QStringLiteral("Import produced no transcript") << 0;
    QTest::newRow("failure") << true << QString() << QStringLiteral("Import failed")
                             << QStringLiteral("Import failed: the file is not audio") << 0;
}

void TestDictationController::importOutcome() {
    QFETCH(bool, fails);
    QFETCH(QString, recognised);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(int, snapshots);

    ControllerHarness h;
    h.session.setTranscriptText(QStringLiteral("Previous patient's note."));
    if (fails) {
        h.provider->batchResult = Error::failure(QStringLiteral("the file is not audio"));
    } else {
        BatchTranscription batch;
        batch.segments = {segment(recognised, 0, 60)};
        h.provider->batchResult = batch;
    }
    bool processingDuringRun = false;
    // Runs in the middle of the transcription, the one moment at which the processing flag and the
    // memory poll can be seen on. It also lets 4 s pass, from which the duration and the "4.00 s"
    // in the log come.
    h.provider->onBatch = [&] {
        processingDuringRun = h.session.isProcessing() && h.controller->isMemoryPollRunning();
        h.clock.advanceMs(4000);
    };
    bool done = false;
    h.controller->importAudio(QStringLiteral("/recordings/Jane Citizen consult.wav"), [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }));

    QVERIFY(processingDuringRun);
    QVERIFY(!h.session.isProcessing());
    QVERIFY(!h.controller->isMemoryPollRunning());
    QCOMPARE(h.session.transcriptionStatus(), status);
    QVERIFY(h.logged(logLine));
    QVERIFY(h.logged(QStringLiteral("Importing audio file: Jane Citizen consult.wav")));
    // The note on screen was saved before the import replaced it, as at quit.
    QCOMPARE(h.history.upserts.size(), 1 + snapshots);
    QCOMPARE(h.history.upserts.first().transcriptText, QStringLiteral("Previous patient's note."));
    // The import must be an entry of its own. Under the previous note's id it would count as a
    // newer state of that note.
    if (snapshots)
        QVERIFY(h.history.upserts.last().id != h.history.upserts.first().id);
    // The import replaces the session: nothing of the previous note is left.
    QCOMPARE(h.session.transcriptText(), snapshots ? recognised.trimmed() : QString());
    if (snapshots) {
        QCOMPARE(h.session.recordingDurationSeconds(), std::optional<double>(4.0));
        QCOMPARE(h.session.importedAudioSeconds(), std::optional<double>(60.0));
        QCOMPARE(h.history.upserts.last().metrics->importedAudioSeconds, std::optional<double>(60.0));
        // The factor compares the file's length with the time spent on it: 60 s of audio in 4 s
        // gives 15.
        QCOMPARE(h.session.realtimeFactor(), std::optional<double>(15.0));
        QCOMPARE(h.session.recordedSegments().size(), 1);
    } else {
        QVERIFY(h.session.recordedSegments().isEmpty());
        QVERIFY(!h.session.realtimeFactor().has_value());
        QVERIFY(!h.session.importedAudioSeconds().has_value());
    }
}

using ImportProgressList = QList<std::optional<SessionStore::FileImportProgress>>;

// Time left is the time used, scaled by the share still to do. The first three reports take 0, 5
// and 15 s, so half the audio is done after 20 s and 20 × 0.5 / 0.5 = 20 s remain. The closing
// std::nullopt is the display being cleared at the end. A total of 0 stands for an unknown length,
// from which no fraction can be formed.
void TestDictationController::importShowsHowFarItHasCome_data() {
    QTest::addColumn<QList<TranscriptionProgress>>("reports");
    QTest::addColumn<QList<int>>("msBefore"); // the time each report took
    QTest::addColumn<ImportProgressList>("shown");
    using P = SessionStore::FileImportProgress;
    // Half the audio in 20 s leaves 20 s; a tenth after 5 s is too early to judge.
    QTest::newRow("length known") << QList<TranscriptionProgress>{{0, 600}, {60, 600}, {300, 600}, {600, 600}}
                                  << QList<int>{0, 5000, 15000, 20000}
                                  << ImportProgressList{P{0, {}}, P{0.1, {}}, P{0.5, 20.0}, P{1, 0.0}, std::nullopt};
    // The spinner stays: nothing is shown at any time.
    QTest::newRow("length unknown") << QList<TranscriptionProgress>{{0, 0}, {30, 0}} << QList<int>{0, 20000}
                                    << ImportProgressList{};
}

void TestDictationController::importShowsHowFarItHasCome() {
    QFETCH(QList<TranscriptionProgress>, reports);
    QFETCH(QList<int>, msBefore);
    QFETCH(ImportProgressList, shown);
    ControllerHarness h;
    BatchTranscription batch;
    batch.segments = {segment(QStringLiteral("Patient reports dizziness."), 0, 600)};
    h.provider->batchResult = batch;
    h.provider->batchProgress = reports;
    qsizetype next = 0;
    // The clock moves before the controller sees the report, so a report's own time is part of the
    // time used. Past the end of the list value() gives 0 and the clock stands still.
    h.provider->onProgress = [&](const TranscriptionProgress&) { h.clock.advanceMs(msBefore.value(next++)); };
    ImportProgressList seen;
    connect(&h.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::fileImportProgress)
            seen.append(h.session.fileImportProgress());
    });
    bool done = false;
    h.controller->importAudio(QStringLiteral("/recordings/consult.wav"), [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }));
    // Compares every change in order, so an extra report or a missing clear at the end fails as
    // well.
    QCOMPARE(seen, shown);
}

// A cancelled import leaves the processing flag, the progress and the memory poll as they are when
// idle, and puts no text into the note or the history.
void TestDictationController::aCancelledImportClearsWhatItShows() {
    ControllerHarness h;
    BatchTranscription batch;
    batch.segments = {segment(QStringLiteral("Patient reports dizziness."), 0, 600)};
    h.provider->batchResult = batch;
    h.provider->batchProgress = {{0, 600}, {60, 600}, {120, 600}};
    // Cancelled, as at quit, once a tenth is transcribed.
    h.provider->onProgress = [&](const TranscriptionProgress& progress) {
        // Cancels from within the third report. The second, 60 of 600 s, has been sent by then and
        // gives the fraction 0.1 that the test waits to see.
        if (progress.transcribedSeconds == 120)
            h.session.cancelTask(SessionStore::Workflow::fileImport);
    };
    bool done = false;
    bool shownBeforeCancel = false;
    connect(&h.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        // Clearing the progress signals a change too. Testing for a value first keeps that signal
        // from being dereferenced and from resetting the flag.
        if (field == SessionStore::Field::fileImportProgress && h.session.fileImportProgress())
            shownBeforeCancel = h.session.fileImportProgress()->fraction > 0;
    });
    h.controller->importAudio(QStringLiteral("/recordings/consult.wav"), [&] { done = true; });
    QTRY_VERIFY(shownBeforeCancel);
    // The wait is on the processing flag because the completion callback does not run for a
    // cancelled import, as the last check confirms.
    QTRY_VERIFY(!h.session.isProcessing());
    QVERIFY(!h.session.fileImportProgress().has_value());
    QVERIFY(!h.controller->isMemoryPollRunning());
    QVERIFY(h.session.transcriptText().isEmpty());
    QVERIFY(h.history.upserts.isEmpty());
    QVERIFY(!done);
}

// Runs the tests on a QCoreApplication, so no display is needed, yet there is an event loop for
// the queued calls and the waits. The moc file is included below because the class with Q_OBJECT
// is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDictationController)
#include "TestDictationController.moc"
