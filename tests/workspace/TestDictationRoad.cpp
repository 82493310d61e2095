// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "speech/AudioCapture.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryKeyFixture.h"
#include "support/SpeechSamples.h"
#include "workspace/DictationController.h"
#include "workspace/ScriptedSpeechProvider.h"
#include "workspace/SpeechInputEngine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

/**
 * One dictation along the whole road with the real session, voice commands, microphone capture and sealed
 * history; only the audio device (espeak-ng speech) and the recogniser's output are scripted.
 */
class TestDictationRoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordToSealedHistory();
};

void TestDictationRoad::recordToSealedHistory() {
    const std::vector<float> speech = SpeechSamples::speak(QStringLiteral("The patient reports chest pain since Tuesday."));
    QVERIFY(!speech.empty());

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    HistoryKeyFixture key;
    DictationHistoryStore history(key.crypto(), settings);
    history.load();
    SessionStore session(settings);
    session.setHistoryTarget(&history);
    VoiceCommandStore voiceCommands(settings);
    EnhanceProviderRegistry backEnds{std::vector<std::unique_ptr<EnhanceProvider>>()};
    EnhanceEstimator estimator(settings, {});
    PromptStore prompts(settings, QStringList{});
    EnhanceRun enhance(session, backEnds, estimator, prompts);
    auto engineOwned = std::make_unique<SpeechInputEngine>(speech);
    SpeechInputEngine* engine = engineOwned.get();
    AudioCapture capture(std::move(engineOwned), settings);
    auto provider = std::make_shared<ScriptedSpeechProvider>();

    DictationController::Services services;
    services.audio = &capture;
    services.enhance = &enhance;
    services.voiceCommands = &voiceCommands;
    services.settings = &settings;
    services.loadProvider = [provider](QObject* context, const CancelToken&, DictationController::ProgressHandler progress,
                                       std::function<void(DictationController::ProviderResult)> done) {
        progress(0.5, QStringLiteral("Loading model"));
        postTo(context, [provider, done] { done(std::shared_ptr<TranscriptionProvider>(provider)); });
    };
    DictationController controller(session, services);

    bool started = false;
    controller.start([&] { started = true; });
    QVERIFY(QTest::qWaitFor([&] { return started; }, 10000));
    QVERIFY2(session.isRecording(), qPrintable(session.audioPipelineStatus()));
    std::shared_ptr<ScriptedStream> stream = provider->lastStream();
    stream->tailOnFinish = {TranscriptionEvent::finalSegment(
        TranscriptSegment{QUuid::createUuid(), QStringLiteral("since Tuesday."), 1.6, 2.4, {}, 0.9, {}})};

    // The speech plays through the capture into the stream.
    QTRY_VERIFY_WITH_TIMEOUT(engine->played() >= engine->length(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(stream->received.size() >= speech.size(), 5000);
    QCOMPARE(std::vector<float>(stream->received.begin(), stream->received.begin() + qsizetype(speech.size())), speech);
    QVERIFY(session.peakResidentBytes().value_or(0) > 0);
    QVERIFY(!session.waveformSamples().isEmpty());

    stream->push(TranscriptionEvent::partial(QStringLiteral("The patient reports")));
    QTRY_COMPARE(session.partialSegment(), QStringLiteral("The patient reports"));
    QVERIFY(session.firstPartialLatencyMs().has_value());
    stream->push(TranscriptionEvent::finalSegment(
        TranscriptSegment{QUuid::createUuid(), QStringLiteral("The patient reports chest pain"), 0, 1.6, {}, 0.9, {}}));
    QTRY_COMPARE(session.transcriptText(), QStringLiteral("The patient reports chest pain"));

    bool stopped = false;
    controller.stop([&] { stopped = true; });
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 10000));
    QCOMPARE(session.transcriptText(), QStringLiteral("The patient reports chest pain since Tuesday."));
    QVERIFY(session.recordingDurationSeconds().value_or(0) > 0);
    QVERIFY(session.realtimeFactor().has_value());
    QVERIFY(!capture.isRunning());

    // The snapshot is sealed on disk: a fresh store opens it with the same key.
    QVERIFY(QFile::exists(key.path(QStringLiteral("dictationHistory.enc"))));
    DictationHistoryStore reopened(key.crypto(), settings);
    reopened.load();
    QVERIFY(!reopened.loadFailure().has_value());
    QCOMPARE(reopened.items().size(), 1);
    QCOMPARE(reopened.items().first().transcriptText, session.transcriptText());
    QVERIFY(reopened.items().first().metrics->peakResidentBytes.has_value());
    QCOMPARE(session.activeHistoryId(), std::optional<QUuid>(reopened.items().first().id));
}

QTEST_GUILESS_MAIN(TestDictationRoad)
#include "TestDictationRoad.moc"
