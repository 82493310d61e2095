// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "platform/ParakeetModel.h"
#include "prompts/PromptStore.h"
#include "speech/AudioCapture.h"
#include "store/HistoryStoreChecks.h"
#include "support/BedrockProxy.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"
#include "workspace/DictationController.h"
#include "workspace/ParakeetProviderLoader.h"
#include "workspace/SealedSession.h"
#include "workspace/SpeechInputEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace vantrel;
using namespace vantrel::test;

namespace {

/// A doctor and a patient, in two espeak-ng voices.
const QStringList kConsultation{QStringLiteral("Good morning. What can I do for you today?"),
                                QStringLiteral("I have had a sore throat and a cough since the weekend."),
                                QStringLiteral("Any fever, or trouble swallowing?"),
                                QStringLiteral("A mild fever last night, but I can swallow.")};
const QStringList kVoices{QStringLiteral("en-us"), QStringLiteral("en-us+f4")};

const QString kEnhancedNote =
    QStringLiteral("Sore throat and cough since the weekend; mild fever, swallowing normally.");

/**
 * The application's services for one session, all real: settings, the session, the sealed history under the
 * keyring, voice commands, the enhance run (through the Bedrock proxy when one is given, else with no back
 * end) and the microphone capture, of which only the audio device plays prepared speech.
 */
struct Road : SealedSession {
    EnhanceEstimator estimator{settings, {}};
    PromptStore prompts{settings, QStringList{}};
    CloudBoundText cloudText{settings, {}};
    std::unique_ptr<EnhanceProviderRegistry> backEnds;
    std::unique_ptr<EnhanceRun> enhance;
    SpeechInputEngine* engine = nullptr;
    std::unique_ptr<AudioCapture> capture;
    std::unique_ptr<DictationController> controller;

    Road(const QString& modelPath, std::vector<float> speech, const BedrockProxy* proxy = nullptr) {
        // The diariser's models folder of the speech-model store, inside the test's own folder.
        settings.setValue(SettingsKeys::speechModelsSharedRoot, dir.filePath(QStringLiteral("shared-models")));
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        if (proxy) {
            settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy->base());
            providers.push_back(std::make_unique<BedrockEnhanceProvider>(settings, cloudText, [](const QString&) {
                return std::optional<QString>(QStringLiteral("proxy-key"));
            }));
        }
        backEnds = std::make_unique<EnhanceProviderRegistry>(std::move(providers));
        enhance = std::make_unique<EnhanceRun>(session, *backEnds, estimator, prompts);
        auto engineOwned = std::make_unique<SpeechInputEngine>(std::move(speech));
        engine = engineOwned.get();
        capture = std::make_unique<AudioCapture>(std::move(engineOwned), settings);

        DictationController::Services services;
        services.audio = capture.get();
        services.enhance = enhance.get();
        services.voiceCommands = &voiceCommands;
        services.settings = &settings;
        services.utterancePause = [this] { return utterancePauseSeconds(settings); };
        // The model store of the application is played by the generated model on disk.
        services.loadProvider = parakeetProviderLoader(
            [modelPath](ParakeetProvider::ModelProgress progress, QObject* context, const CancelToken&,
                        ParakeetProvider::ModelDone done) {
                progress(0.5, QStringLiteral("Loading speech model…"));
                postTo(context, [modelPath, done] { done(ParakeetModel::load(modelPath)); });
            },
            settings);
        controller = std::make_unique<DictationController>(session, services);
    }

    template <class Operation>
    bool run(Operation operation, int timeoutMs = 60000) {
        bool finished = false;
        (controller.get()->*operation)([&finished] { finished = true; });
        return QTest::qWaitFor([&finished] { return finished; }, timeoutMs);
    }

    bool import(const QString& path) {
        bool finished = false;
        controller->importAudio(path, [&finished] { finished = true; });
        return QTest::qWaitFor([&finished] { return finished; }, 120000);
    }

    bool logged(const QString& message) const {
        for (const DebugEvent& event : session.debugEvents()) {
            if (event.message == message)
                return true;
        }
        return false;
    }

    /// The history as a fresh store reads it from the sealed file with the same key.
    QList<DictationHistoryItem> reopenedHistory() {
        history.finishSaving();
        DictationHistoryStore reopened(key.crypto(), settings);
        reopened.load();
        if (!QTest::qWaitFor([&reopened] { return !reopened.isLoading(); }, 60000))
            return {};
        return reopened.loadFailure() ? QList<DictationHistoryItem>() : test::items(reopened);
    }
};

} // namespace

/**
 * Dictations along the whole road with real components: the microphone capture over a test audio device
 * playing espeak-ng speech, the speech engine on a generated model, the offline diariser, the session, the
 * enhance run through a loopback Bedrock proxy and the sealed history under the keyring; and audio files
 * imported through the same engine.
 */
class TestDictationRoad : public QObject {
    Q_OBJECT

    QString m_modelPath;
    SpeechSamples::Dialogue m_dialogue;

private Q_SLOTS:
    void initTestCase();
    void recordToSealedHistory_data();
    void recordToSealedHistory();
    void importAudioFile_data();
    void importAudioFile();
    void importShowsHowFarItHasCome_data();
    void importShowsHowFarItHasCome();
    void dictatedCommandFillsOnlyTheInstruction();
    void spokenStopPhraseEndsTheRecording();
};

void TestDictationRoad::initTestCase() {
    m_modelPath = QDir(isolatedRoot()).filePath(QStringLiteral("tiny-parakeet.bin"));
    QVERIFY(ParakeetFixtureModel::write(m_modelPath, ParakeetFixtureModel::tiny()));
    m_dialogue = SpeechSamples::dialogue(kConsultation, kVoices);
    QVERIFY(!m_dialogue.audio.empty());
}

void TestDictationRoad::recordToSealedHistory_data() {
    QTest::addColumn<bool>("speakers");
    QTest::newRow("dictation") << false;
    QTest::newRow("consultation with speakers") << true;
}

void TestDictationRoad::recordToSealedHistory() {
    QFETCH(bool, speakers);

    BedrockProxy proxy(kEnhancedNote);
    QVERIFY(proxy.start());
    Road road(m_modelPath, m_dialogue.audio, &proxy);
    road.settings.setValue(SettingsKeys::autoEnhanceOnStop, true);
    road.session.setDiarizationEnabled(speakers);
    QStringList printed;
    log::setPrintSinkForTesting([&printed](const QString& line) { printed.append(line); });
    bool sawPartial = false;
    connect(&road.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::partialSegment && !road.session.partialSegment().trimmed().isEmpty())
            sawPartial = true;
    });

    QVERIFY(road.run(&DictationController::start));
    QVERIFY2(road.session.isRecording(), qPrintable(road.session.audioPipelineStatus()));
    QCOMPARE(road.session.modelPrepState(), ModelPrepState::ready());
    QVERIFY(road.logged(QStringLiteral("AudioCapture started")));

    // The speech plays through the capture into the recogniser, whose text lands at the cursor.
    QTRY_VERIFY_WITH_TIMEOUT(road.engine->played() >= road.engine->length(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!road.session.transcriptText().trimmed().isEmpty(), 60000);
    QVERIFY(sawPartial);
    QVERIFY(road.session.firstPartialLatencyMs().value_or(-1) >= 0);
    QVERIFY(road.session.peakResidentBytes().value_or(0) > 0);
    QVERIFY(road.logged(QStringLiteral("Final transcript: ") + road.session.recordedSegments().first().text));
    QCOMPARE(road.session.transcriptCursor(), road.session.transcriptText().size());

    QVERIFY(road.run(&DictationController::stop));
    QVERIFY(!road.session.isRecording());
    QVERIFY(!road.capture->isRunning());
    QVERIFY(road.logged(QStringLiteral("Parakeet stream finished")));
    QVERIFY(road.session.recordingDurationSeconds().value_or(0) > 0);
    QVERIFY(road.session.realtimeFactor().value_or(0) > 0);
    QCOMPARE(road.session.audioPipelineStatus(), QStringLiteral("Idle"));
    QCOMPARE(road.session.transcriptionStatus(), QStringLiteral("Provider ready"));

    if (speakers) {
        // Two voices, two speakers; the labelled version is selected and keeps the automatic enhance away.
        QCOMPARE(road.session.diarizationStatus(), QStringLiteral("Diarized — 2 speakers"));
        QVERIFY(road.session.diarizationDurationSeconds().has_value());
        QCOMPARE(road.session.versions().size(), 1);
        const TranscriptVersion diarized = road.session.versions().first();
        QCOMPARE(diarized.title, QStringLiteral("Diarized"));
        QVERIFY2(diarized.body.startsWith(QStringLiteral("Speaker 1: ")), qPrintable(diarized.body.left(40)));
        QVERIFY(!diarized.body.contains(QChar(0x2581)));
        QCOMPARE(road.session.selectedVersionId(), std::optional<QUuid>(diarized.id));
        QVERIFY(!road.logged(QStringLiteral("Auto-enhance on stop")));
    } else {
        // With no version yet, the automatic enhance runs through the proxy and files the note.
        QVERIFY(road.logged(QStringLiteral("Auto-enhance on stop")));
        QTRY_COMPARE_WITH_TIMEOUT(road.session.versions().size(), 1, 20000);
        QTRY_VERIFY(!road.session.isEnhancing());
        QCOMPARE(road.session.versions().first().body, kEnhancedNote);
        QCOMPARE(road.session.enhanceError(), std::nullopt);
    }
    QCOMPARE(proxy.requestCount(), speakers ? 0 : 1);

    // What was dictated stays in the session: none of it reached standard output.
    log::setPrintSinkForTesting({});
    QVERIFY(!printed.isEmpty());
    for (const QString& line : printed) {
        QVERIFY2(!line.contains(QStringLiteral("Final transcript")), qPrintable(line));
        QVERIFY2(!line.contains(road.session.transcriptText()), qPrintable(line));
    }

    // The snapshot is sealed on disk: a fresh store opens it with the same key.
    road.history.finishSaving();
    QVERIFY(QFile::exists(road.key.path(QStringLiteral("dictationHistory.enc"))));
    const QList<DictationHistoryItem> items = road.reopenedHistory();
    QCOMPARE(items.size(), 1);
    const DictationHistoryItem& item = items.first();
    QCOMPARE(item.transcriptText, road.session.transcriptText());
    QCOMPARE(item.versions, road.session.versions());
    QVERIFY(item.metrics.has_value());
    QCOMPARE(item.metrics->realtimeFactor, road.session.realtimeFactor());
    QCOMPARE(item.metrics->firstPartialLatencyMs, road.session.firstPartialLatencyMs());
    QVERIFY(item.metrics->peakResidentBytes.has_value());
    QCOMPARE(road.session.activeHistoryId(), std::optional<QUuid>(item.id));
}

void TestDictationRoad::importAudioFile_data() {
    QTest::addColumn<QString>("file"); // "speech", "silence" or "text"
    QTest::addColumn<bool>("speakers");
    QTest::addColumn<QString>("status");

    for (const bool speakers : {false, true}) {
        const char* suffix = speakers ? ", with speakers" : "";
        QTest::addRow("speech%s", suffix)
            << QStringLiteral("speech") << speakers << QStringLiteral("Imported file transcribed");
        QTest::addRow("silence%s", suffix)
            << QStringLiteral("silence") << speakers << QStringLiteral("No speech found in file");
        QTest::addRow("not audio%s", suffix) << QStringLiteral("text") << speakers << QStringLiteral("Import failed");
    }
}

void TestDictationRoad::importAudioFile() {
    QFETCH(QString, file);
    QFETCH(bool, speakers);
    QFETCH(QString, status);

    Road road(m_modelPath, {});
    road.session.setDiarizationEnabled(speakers);
    const QString path = road.dir.filePath(QStringLiteral("consultation.wav"));
    if (file == QStringLiteral("speech")) {
        QVERIFY(SpeechSamples::writeSamplesWav(path, m_dialogue.audio));
    } else if (file == QStringLiteral("silence")) {
        QVERIFY(SpeechSamples::writeSilenceWav(path, 3.0));
    } else {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a recording\n") > 0);
    }
    QVERIFY(road.import(path));

    QCOMPARE(road.session.transcriptionStatus(), status);
    QVERIFY(!road.session.isProcessing());
    QVERIFY(!road.controller->isMemoryPollRunning());
    const bool transcribed = file == QStringLiteral("speech");
    QCOMPARE(road.session.transcriptText().trimmed().isEmpty(), !transcribed);
    QCOMPARE(road.reopenedHistory().size(), transcribed ? 1 : 0);
    if (!transcribed)
        return;
    QVERIFY(road.session.recordingDurationSeconds().value_or(0) > 0);
    QVERIFY(road.session.realtimeFactor().value_or(0) > 0);
    if (!speakers) {
        QCOMPARE(road.session.recordedSegments().size(), 1);
        QVERIFY(road.session.versions().isEmpty());
        return;
    }
    // One segment per word, each attributed to one of the two voices; the labelled text is its own version.
    QVERIFY(road.session.recordedSegments().size() > 1);
    QCOMPARE(road.session.diarizationStatus(), QStringLiteral("Diarized — 2 speakers"));
    QVERIFY(road.logged(QStringLiteral("File diarization done — 2 speaker(s)")));
    QCOMPARE(road.session.versions().size(), 1);
    const TranscriptVersion diarized = road.session.versions().first();
    QCOMPARE(diarized.title, QStringLiteral("Diarized"));
    QCOMPARE(diarized.modelId, std::optional<QString>(QStringLiteral("vantrel-energy-mfcc-offline-diarizer")));
    QVERIFY2(diarized.body.startsWith(QStringLiteral("S1: ")) && diarized.body.contains(QStringLiteral("\n\nS2: ")),
             qPrintable(diarized.body.left(40)));
    QCOMPARE(road.reopenedHistory().first().versions, road.session.versions());
}

void TestDictationRoad::importShowsHowFarItHasCome_data() {
    QTest::addColumn<bool>("quitMidway");
    QTest::addColumn<bool>("speakers");
    QTest::newRow("to the end") << false << false;
    QTest::newRow("quit midway") << true << false;
    QTest::newRow("to the end, with speakers") << false << true;
    QTest::newRow("quit midway, with speakers") << true << true;
}

// A file of several decoding pieces, the consultation then silence: the chip's share climbs to the whole, or
// stops at a quit with nothing more written to the session. While the speakers are found after it, the chip
// keeps the whole and claims no time left.
void TestDictationRoad::importShowsHowFarItHasCome() {
    QFETCH(bool, quitMidway);
    QFETCH(bool, speakers);
    Road road(m_modelPath, {});
    road.session.setDiarizationEnabled(speakers);
    const QString path = road.dir.filePath(QStringLiteral("long consultation.wav"));
    // Long enough at a quit that the rest cannot be transcribed before the window has closed.
    const double seconds = quitMidway ? 600 : 95;
    std::vector<float> audio = m_dialogue.audio;
    audio.resize(size_t(seconds * SpeechSamples::sampleRate), 0.0f);
    QVERIFY(SpeechSamples::writeSamplesWav(path, audio));
    QList<double> fractions;
    int clearedAfterShown = 0;
    bool quitAsked = false;
    std::optional<std::optional<SessionStore::FileImportProgress>> shownWhileDiarizing;
    connect(&road.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::diarizationStatus &&
            road.session.diarizationStatus() == QStringLiteral("Diarizing imported audio"))
            shownWhileDiarizing = road.session.fileImportProgress();
        if (field != SessionStore::Field::fileImportProgress)
            return;
        if (const std::optional<SessionStore::FileImportProgress>& shown = road.session.fileImportProgress()) {
            fractions.append(shown->fraction);
            // The window closes as the next turn of the event loop, as a click on its close button would.
            if (quitMidway && shown->fraction > 0 && !std::exchange(quitAsked, true))
                QMetaObject::invokeMethod(
                    this, [&road] { road.controller.reset(); }, Qt::QueuedConnection);
        } else if (!fractions.isEmpty()) {
            ++clearedAfterShown;
        }
    });
    bool finished = false;
    road.controller->importAudio(path, [&finished] { finished = true; });
    QVERIFY(QTest::qWaitFor([&] { return finished || !road.controller; }, 120000));
    QVERIFY2(fractions.size() >= 2, qPrintable(QString::number(fractions.size())));
    if (quitMidway) {
        const QList<double> atQuit = fractions;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::processEvents();
        QCOMPARE(fractions, atQuit);
        QVERIFY(fractions.last() < 1);
        QVERIFY(road.session.transcriptText().isEmpty());
        QVERIFY(road.reopenedHistory().isEmpty());
    } else {
        QCOMPARE(road.session.transcriptionStatus(), QStringLiteral("Imported file transcribed"));
        QCOMPARE(fractions.last(), 1.0);
        QCOMPARE(clearedAfterShown, 1);
        QCOMPARE(road.session.importedAudioSeconds(), std::optional<double>(seconds));
        QCOMPARE(road.logged(QStringLiteral("File diarization done — 2 speaker(s)")), speakers);
        if (speakers) {
            QVERIFY(shownWhileDiarizing.has_value());
            QCOMPARE(*shownWhileDiarizing, std::optional(SessionStore::FileImportProgress{1, std::nullopt}));
        }
    }
    QCOMPARE(fractions.first(), 0.0);
    for (qsizetype i = 1; i < fractions.size(); ++i)
        QVERIFY2(fractions[i] >= fractions[i - 1] && fractions[i] <= 1, qPrintable(QString::number(fractions[i])));
}

void TestDictationRoad::dictatedCommandFillsOnlyTheInstruction() {
    Road road(m_modelPath, m_dialogue.audio);
    QVERIFY(road.run(&DictationController::startCommandMic));
    QVERIFY(road.session.isCommandRecording());
    QVERIFY(road.logged(QStringLiteral("Command stream started")));

    // The speech plays through the capture and the recogniser into the terminal's instruction.
    QTRY_VERIFY_WITH_TIMEOUT(road.engine->played() >= road.engine->length(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!road.session.commandText().trimmed().isEmpty(), 60000);
    QVERIFY(road.run(&DictationController::stopCommandMic));

    QVERIFY(!road.session.isCommandRecording());
    QVERIFY(!road.capture->isRunning());
    QCOMPARE(road.controller->captureTarget(), DictationController::CaptureTarget::transcript);
    QCOMPARE(road.session.commandPartial(), QString());
    QVERIFY(!road.session.commandText().trimmed().isEmpty());
    // Nothing of it reached the note.
    QCOMPARE(road.session.transcriptText(), QString());
    QVERIFY(road.session.recordedSegments().isEmpty());
    QVERIFY(road.session.versions().isEmpty());
}

void TestDictationRoad::spokenStopPhraseEndsTheRecording() {
    // The generated model's words mean nothing, so the stop phrase becomes the word it hears at the end of
    // the first stretch of this speech; the same audio through the same engine hears it again.
    QString phrase;
    QString heardBefore; // what came before the phrase in that stretch
    {
        Road probe(m_modelPath, m_dialogue.audio);
        probe.voiceCommands.setEnabled(false);
        QVERIFY(probe.run(&DictationController::start));
        QTRY_VERIFY_WITH_TIMEOUT(!probe.session.recordedSegments().isEmpty(), 60000);
        const QString core =
            VoiceCommandStore::withoutTrailingPunctuation(probe.session.recordedSegments().first().text);
        const QStringList words = core.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY(!words.isEmpty());
        phrase = words.last();
        heardBefore = core.chopped(phrase.size()).trimmed();
        QVERIFY(probe.run(&DictationController::stop));
    }

    Road road(m_modelPath, m_dialogue.audio);
    road.voiceCommands.setPhrase(phrase);
    std::optional<size_t> playedAtStop;
    connect(&road.session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::isRecording && !road.session.isRecording())
            playedAtStop = road.engine->played();
    });
    QVERIFY(road.run(&DictationController::start));
    QVERIFY(road.session.isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(playedAtStop.has_value(), 60000);

    QVERIFY2(*playedAtStop < road.engine->length(), "the recording ran to the end of the speech");
    QVERIFY(road.logged(QStringLiteral("Voice command: \"") + phrase + QStringLiteral("\" -> stop")));
    QTRY_VERIFY(!road.capture->isRunning());
    // The phrase never reaches the note; the words before it do.
    if (heardBefore.isEmpty())
        QVERIFY(road.session.recordedSegments().isEmpty() || road.session.recordedSegments().first().text != phrase);
    else
        QCOMPARE(road.session.recordedSegments().first().text, heardBefore);
}

QTEST_GUILESS_MAIN(TestDictationRoad)
#include "TestDictationRoad.moc"
