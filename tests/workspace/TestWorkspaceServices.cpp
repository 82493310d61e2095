// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/LetterAssembly.h"
#include "commands/NoteCommandRunner.h"
#include "commands/TextReplacementStore.h"
#include "core/KeychainAccounts.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "evidence/ResearchSignIn.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/LlamaModel.h"
#include "session/SessionStore.h"
#include "speech/AudioInputDevices.h"
#include "store/ClinicianProfileStore.h"
#include "store/SecretCache.h"
#include "support/BedrockProxy.h"
#include "support/LoopbackServer.h"
#include "support/ParakeetFixtureModel.h"
#include "support/PdfFixtures.h"
#include "support/PromptPresetFixture.h"
#include "support/QwenFixtureModel.h"
#include "support/ResearchService.h"
#include "workspace/DocumentWorkflow.h"
#include "workspace/EvidenceSearchWorkflow.h"
#include "workspace/IntentDetectionRun.h"
#include "workspace/PdfImport.h"
#include "workspace/RecipientDetection.h"
#include "workspace/ScriptedDiarizer.h"
#include "workspace/ScriptedTaggerModel.h"
#include "workspace/SealedSession.h"
#include "workspace/SpeechInputEngine.h"
#include "workspace/WorkspaceServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

// Runs WorkspaceServices as the application would, against a session, settings, history and
// keyring of the test's own, with local servers and scripted models as back ends. A test builds a
// Fixture, stores the settings, keys and session fields its workflow reads, starts the workflow,
// and waits on the event loop until the session says it has ended. Results are then read from the
// session and its history, and from what the local server was sent. What the services take over
// when they are made has to be set before that, through the Fixture's beforeServices hook. The
// declaration here lets a list of prompts be a column of test data.
Q_DECLARE_METATYPE(QList<vantrel::PromptPreset>)

using namespace vantrel;
using namespace vantrel::test;

namespace {

/// The tiny fixture model at `file`, loaded when asked.
ParakeetProvider::ModelLoader tinyModel(const QString& file) {
    // The path is captured by value because the loader is kept and called after this function has
    // returned. Progress and cancellation are ignored; the result of the load, good or bad, goes
    // to done through the context.
    return [file](ParakeetProvider::ModelProgress, QObject* context, const CancelToken&,
                  ParakeetProvider::ModelDone done) {
        postTo(context, [file, done] { done(ParakeetModel::load(file)); });
    };
}

/// A speech model that fails to load.
void noSpeechModel(ParakeetProvider::ModelProgress, QObject* context, const CancelToken&,
                   ParakeetProvider::ModelDone done) {
    // Answers with a failure instead of staying silent, so whoever waits for the speech model
    // comes to an end. The quitting test uses a loader that never answers for the opposite effect.
    postTo(context, [done] { done(Error::failure(QStringLiteral("No speech model in this test."))); });
}

/// What of the last recording is still being finished when the application quits.
enum class Finishing { nothing, recording, import };

// Compares whole messages, so callers must give the exact wording that is logged; a message that
// only contains the text is not counted.
int count(const SessionStore& session, const QString& message) {
    const QList<DebugEvent>& events = session.debugEvents();
    return int(
        std::count_if(events.begin(), events.end(), [&](const DebugEvent& event) { return event.message == message; }));
}

/// Deletes the item with the keyring's command-line tool, behind every KeychainStore's back.
bool clearBehindTheBack(const QString& service, const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("clear"), QStringLiteral("server"), service, QStringLiteral("user"), account});
    // False covers a tool that could not be started, one still running after ten seconds and one
    // that reported an error. The call blocks this thread meanwhile.
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

/// A saved session whose metrics show one enhance run, qualifying for the estimate when `measured`.
DictationHistoryItem savedSession(bool measured) {
    DictationHistoryItem item;
    // A new id each time, so two saved sessions never count as the same history item.
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Chest pain review");
    item.transcriptText = QStringLiteral("patient reports chest pain");
    SessionMetrics metrics;
    // When not measured, the item still carries metrics, but empty ones: it takes its place in the
    // history and gives the estimator nothing to learn from.
    if (measured) {
        metrics.enhancementProviderId = QStringLiteral("bedrock");
        metrics.enhancementModelLabel = QStringLiteral("Claude Sonnet");
        metrics.enhancementPromptId = QStringLiteral("soap");
        metrics.enhancementInputChars = 300;
        metrics.enhancementOutputChars = 240;
        metrics.llmCallSeconds = 4.0;
    }
    item.metrics = metrics;
    return item;
}

/// The services over a session of their own, with the keyring under a test service name.
struct Fixture : SealedSession {
    // The settings come from the base class, which is complete before these members are built. The
    // stores stand before the services, which hold pointers to them, so the services are destroyed
    // first.
    TextReplacementStore textReplacements{settings};
    ClinicianProfileStore profile{settings};
    std::unique_ptr<WorkspaceServices> services;
    /// Stands for the desktop's browser when the research sign-in opens its page; none when unset.
    std::function<bool(const QUrl&)> browser;
    /// The local model's owner; the services make their own when none is set before they are made.
    LocalModelLoader* localModel = nullptr;
    /// Prepares the speaker diariser; the offline one when unset.
    DictationController::DiarizerLoader loadDiarizer;
    /// Writes the local back end's notes; llama.cpp on the loaded model when unset.
    LocalEnhanceProvider::Generate generateLocally;
    /// The model of the medication tag pass and the on-device recipient detection; the local model when unset.
    TaggerModel* taggerModel = nullptr;

    /// `beforeServices` runs first, before anything the services do when they are made.
    explicit Fixture(ParakeetProvider::ModelLoader speechModel = noSpeechModel,
                     std::unique_ptr<AudioInputEngine> audioInput = nullptr,
                     const std::function<void(Fixture&)>& beforeServices = {}) {
        // By now the members have their defaults, so the hook can set localModel, loadDiarizer,
        // generateLocally or taggerModel in time for makeServices() to copy them. Setting one of
        // these later does not reach services that already exist.
        if (beforeServices)
            beforeServices(*this);
        makeServices(history, std::move(speechModel), std::move(audioInput));
    }

    // The history store is a parameter so that a test can make services over one it has reopened.
    // If services exist already, the new ones are fully built before the old are destroyed; reset
    // the pointer first where the two must not overlap.
    void makeServices(DictationHistoryStore& filing, ParakeetProvider::ModelLoader speechModel = noSpeechModel,
                      std::unique_ptr<AudioInputEngine> audioInput = nullptr) {
        WorkspaceServices::Dependencies deps;
        // The session, the settings and the stores are lent as plain pointers and have to outlive
        // the services. The loader and the audio input are handed over instead.
        deps.session = &session;
        deps.settings = &settings;
        deps.history = &filing;
        deps.voiceCommands = &voiceCommands;
        deps.textReplacements = &textReplacements;
        deps.clinicianProfile = &profile;
        deps.keychain = key.keychain();
        deps.speechModel = std::move(speechModel);
        deps.audioInput = std::move(audioInput);
        // Looks at browser on each call, not now, so a test may set it after the services are
        // made. While it is unset the answer is false, as if no page could be opened.
        deps.openBrowser = [this](const QUrl& url) { return browser && browser(url); };
        deps.researchLoopbackHttp = ResearchAddress::LoopbackHttp::allowed;
        deps.localModel = localModel;
        deps.loadDiarizer = loadDiarizer;
        deps.generateLocally = generateLocally;
        deps.taggerModel = taggerModel;
        services = std::make_unique<WorkspaceServices>(std::move(deps));
    }
    // Keyring items can outlive the process, so the accounts are removed whether or not this test
    // filled them. A test that stores a secret under a further account has to add it here. The
    // services still exist at this point, as members are destroyed after this body.
    ~Fixture() {
        for (const QLatin1StringView account :
             {KeychainAccounts::bedrockApiKey, KeychainAccounts::consensusOAuth, KeychainAccounts::consensusClientId})
            key.keychain().remove(QString(account));
    }
};

} // namespace

class TestWorkspaceServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Silences only the printed log. The tests that count messages read them from the
        // session's debug events, which are still recorded.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void promptSelectionFollowsTheLibrary_data() {
        QTest::addColumn<QList<PromptPreset>>("library");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        // The default stands second on purpose of the rows: with "removed" selected, this library
        // must give "note", while the one without a default gives its first entry, "letter".
        const QList<PromptPreset> withDefault{preset(QStringLiteral("letter")), preset(QStringLiteral("note"), true)};
        const QList<PromptPreset> noDefault{preset(QStringLiteral("letter")), preset(QStringLiteral("note"))};
        QTest::newRow("still in the library") << withDefault << QStringLiteral("letter") << QStringLiteral("letter");
        QTest::newRow("gone: the first default") << withDefault << QStringLiteral("removed") << QStringLiteral("note");
        QTest::newRow("gone, no default: the first")
            << noDefault << QStringLiteral("removed") << QStringLiteral("letter");
        // With nothing left to fall back on, the selection is emptied rather than left on a prompt
        // that does not exist.
        QTest::newRow("empty library") << QList<PromptPreset>() << QStringLiteral("note") << QString();
    }

    void promptSelectionFollowsTheLibrary() {
        QFETCH(QList<PromptPreset>, library);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        Fixture f;
        // The selection has to be there before the library is set, since it is the change of the
        // library that checks it and replaces it when needed.
        f.session.setSelectedPromptKey(selected);
        f.services->prompts().setItems(library);
        QCOMPARE(f.session.availablePrompts(), library);
        QCOMPARE(f.session.selectedPromptKey(), expected);
    }

    void overlappingRecordPressesOpenOneStream() {
        QTemporaryDir models;
        const QString modelFile = models.filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(modelFile, ParakeetFixtureModel::tiny()));
        Fixture f(tinyModel(modelFile), std::make_unique<SpeechInputEngine>(std::vector<float>(16000, 0.0f)));
        bool prepared = false;
        // The provider must be ready before the first press; otherwise the presses would meet a
        // missing model and say nothing about overlapping streams.
        f.services->controller().prepareProvider([&] { prepared = true; });
        QTRY_VERIFY_WITH_TIMEOUT(prepared, 20000);
        QVERIFY(f.services->controller().hasProvider());

        // Counts finished calls. The second press returns at once without opening anything, giving
        // 1; the first finishes when its stream is up, giving 2; the third finds a recording
        // running and returns at once, giving 3.
        int ended = 0;
        f.services->startRecording([&] { ++ended; });
        f.services->startRecording([&] { ++ended; }); // while the first stream is still opening
        QCOMPARE(ended, 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 20000);
        QVERIFY2(f.session.isRecording(), qPrintable(f.session.audioPipelineStatus()));
        f.services->startRecording([&] { ++ended; }); // while recording
        QCOMPARE(ended, 3);
        // The callbacks alone would not show a second stream, as every press calls back; the
        // logged starts do.
        QCOMPARE(count(f.session, QStringLiteral("Parakeet stream started")), 1);

        // Stopping is waited for, so that the capture has really ended before its state is checked
        // and the Fixture goes.
        bool stopped = false;
        f.services->controller().stop([&] { stopped = true; });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);
        QVERIFY(!f.services->audioCapture().isRunning());
        QVERIFY(!f.session.isRecording());
    }

    void theRecordingsMicrophoneIsNamedInItsMetrics() {
        const QString microphone = QStringLiteral("FakeMic");
        if (!AudioInputDevices::deviceID(microphone))
            QSKIP("needs the virtual microphone of scripts/with-test-services");
        QTemporaryDir models;
        const QString modelFile = models.filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(modelFile, ParakeetFixtureModel::tiny()));
        Fixture f(tinyModel(modelFile), std::make_unique<SpeechInputEngine>(std::vector<float>(16000, 0.0f)));
        // Has to be set before the recording starts, because the route under test is the one the
        // recording was opened with.
        f.settings.setValue(SettingsKeys::microphoneDevice, microphone);
        QVERIFY(!f.session.makeSessionMetrics().audioRoute);
        bool started = false;
        f.services->startRecording([&] { started = true; });
        QTRY_VERIFY_WITH_TIMEOUT(started, 20000);
        QVERIFY2(f.session.isRecording(), qPrintable(f.session.audioPipelineStatus()));
        bool stopped = false;
        f.services->controller().stop([&] { stopped = true; });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);
        // Read after the stop: the session keeps the route of the finished recording, which is
        // when the metrics to be saved are made.
        QCOMPARE(f.session.makeSessionMetrics().audioRoute, std::optional<QString>(microphone));
    }

    void enhanceRunsOnTheBedrockProxyWithTheKeyringKey_data() {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachesServer");
        QTest::addColumn<bool>("filed");
        // The columns tell apart a request that was sent from a note that was filed. The refused
        // row has the first without the second, and the row without a key has neither, so its
        // status of 200 is never used.
        QTest::newRow("reply filed as a version") << QStringLiteral("sk-test-1") << 200 << true << true;
        QTest::newRow("no key: nothing sent") << QString() << 200 << false << false;
        QTest::newRow("proxy refuses") << QStringLiteral("sk-test-1") << 500 << true << false;
    }

    void enhanceRunsOnTheBedrockProxyWithTheKeyringKey() {
        QFETCH(QString, storedKey);
        QFETCH(int, status);
        QFETCH(bool, reachesServer);
        QFETCH(bool, filed);
        BedrockProxy bedrock(QStringLiteral("Assessment: chest pain."), status);
        QVERIFY(bedrock.start());
        Fixture f;
        // Sends the requests to the local server of this test instead of the real service.
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        // An empty key is not stored at all, so that row runs with no item in the keyring rather
        // than with an empty one.
        if (!storedKey.isEmpty())
            f.key.keychain().set(QStringLiteral("bedrock-api-key"), storedKey);
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("patient reports chest pain"));

        f.services->enhanceRun().start();
        // Also holds for a run that ends inside start(), as the flag is then already down at the
        // first look.
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing(), 20000);

        // Tests for more than none instead of an exact number, because a successful enhance is
        // followed by intent detection, whose request may or may not have arrived by now.
        QCOMPARE(bedrock.requestCount() > 0, reachesServer);
        if (reachesServer)
            QCOMPARE(bedrock.authorization(), QStringLiteral("Bearer ") + storedKey);
        QCOMPARE(f.session.versions().size(), filed ? 1 : 0);
        // A good reply has to do three things together: add the version, select it and file the
        // session in the history. A failed run leaves the versions empty and sets an error.
        if (filed) {
            QCOMPARE(f.session.versions().first().body, QStringLiteral("Assessment: chest pain."));
            QCOMPARE(f.session.selectedVersionId(), std::optional<QUuid>(f.session.versions().first().id));
            QCOMPARE(f.history.size(), 1);
            QVERIFY(!f.session.enhanceError().has_value());
        } else {
            QVERIFY(f.session.enhanceError().has_value());
        }
    }

    void anUnreachableBackEndIsNamedWithTheStepsThereAre() {
        Fixture f;
        // An address on this machine where no server is expected, so the connection fails without
        // the network. The key below is needed all the same: without one the run ends before it
        // tries to connect.
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, QStringLiteral("http://127.0.0.1:1"));
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("patient reports chest pain"));

        f.services->enhanceRun().start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing(), 20000);
        QCOMPARE(f.session.enhanceError(),
                 std::optional<QString>(QStringLiteral(
                     "The request to Bedrock failed: Could not connect to the server. The transcript was not "
                     "enhanced. Retry, or choose another back end in Settings \u25B8 LLM.")));
        // Retry goes with the enhance's own failure.
        QCOMPARE(f.session.enhanceErrorRetry(), SessionStore::ErrorRetry::enhance);
    }

    void anOnDeviceBackEndWithoutItsModelSendsNothing() {
        BedrockProxy bedrock(QStringLiteral("Assessment: chest pain."));
        QVERIFY(bedrock.start());
        Fixture f;
        // The cloud back end is given a working address and key although it is not selected, so
        // that a silent fall back to it would succeed and show up in the request count.
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        f.session.setTranscriptText(QStringLiteral("patient reports chest pain"));

        f.services->enhanceRun().start();
        // Checked without waiting: the missing model is noticed inside start(), before the run
        // counts as enhancing.
        QVERIFY(!f.session.isEnhancing());
        QCOMPARE(f.session.enhancementStatus(),
                 QStringLiteral("The on-device model isn't available. The local model isn't downloaded yet."));
        QTest::qWait(100); // a request sent all the same would have reached the loopback proxy
        QCOMPARE(bedrock.requestCount(), 0);
        QVERIFY(f.session.versions().isEmpty());
    }

    void anEnhanceKeyReachesTheKeyringOnce() {
        BedrockProxy bedrock(QStringLiteral("Assessment: chest pain."));
        QVERIFY(bedrock.start());
        const QString account = QStringLiteral("bedrock-api-key");
        bool stored = false;
        // Saved in an earlier run of the application: in the keyring, unknown to this process until it reads it.
        Fixture f(noSpeechModel, nullptr, [&](Fixture& early) {
            // The outcome is kept and checked in the test body, since a failed QVERIFY in here
            // would leave only this lambda and the test would go on.
            stored = early.key.keychain().set(account, QStringLiteral("sk-once"));
            SecretCache::instance().forget(early.key.keychain().service(), account);
        });
        QVERIFY(stored);
        const QString service = f.key.keychain().service();
        // The services fetch the key by themselves once they are made. Waiting until it is known
        // in memory makes sure the keyring has been read before the item is deleted further down.
        QTRY_VERIFY(SecretCache::instance().lookup(service, account).isKnown);
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        // Each enhance is followed by its intent detection, on the same key.
        for (const QString& transcript :
             {QStringLiteral("patient reports chest pain"), QStringLiteral("and a cough")}) {
            f.session.setTranscriptText(transcript);
            f.services->enhanceRun().start();
            // Both flags have to be down, because the detection starts from the enhance and sends
            // a request of its own; the counts below rely on it having ended.
            QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing() && !f.session.isDetectingIntents(), 20000);
            QVERIFY(!f.session.enhanceError().has_value());
            QCOMPARE(bedrock.authorization(), QStringLiteral("Bearer sk-once"));
            // Two requests mean the first round is over, one for its enhance and one for its
            // detection. The item is deleted there, so the second round, ending at four, runs with
            // an empty keyring.
            if (bedrock.requestCount() == 2)
                QVERIFY(clearBehindTheBack(service, account)); // the second run can only have it from memory
        }
        QCOMPARE(bedrock.requestCount(), 4);
    }

    // The road of a referral: the enhance writes the note, intent detection finds the referral in the
    // dictation, and its chip's workflow writes the letter from that note as a new version.
    void anEnhanceOffersTheReferralItsLetterAnswers() {
        // One server plays three parts and tells them apart by the request's text: intent
        // detection gets JSON, the letter gets its body, and anything else gets the note. The
        // evidence in the JSON is a phrase of the dictation set below.
        BedrockProxy bedrock([](const QByteArray& body) {
            if (body.contains("extract the actions they plan to take"))
                return QStringLiteral(R"({"intents": [{"evidence": "refer him to cardiology", "kind": "referral",
                                                      "status": "willDo", "target": "Cardiology"}]})");
            if (body.contains("<request>"))
                return QStringLiteral("Dear colleague,\nPlease see him.");
            return QStringLiteral("Assessment: palpitations. Plan: cardiology referral.");
        });
        QVERIFY(bedrock.start());
        Fixture f;
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("Palpitations for a month. I will refer him to cardiology."));

        f.services->enhanceRun().start();
        // Waiting for the enhance alone would look at the intents too early, since detection is
        // still under way when the note is filed.
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing() && !f.session.isDetectingIntents(), 20000);
        QCOMPARE(f.session.visibleIntents().size(), 1);
        const DetectedIntent referral = f.session.visibleIntents().first();
        QCOMPARE(referral.target, QStringLiteral("Cardiology"));

        f.services->documents().generateDocument(referral);
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.generatingIntentId(), 20000);
        // The note of the enhance and the letter, which is appended and selected without replacing
        // the note.
        QCOMPARE(f.session.versions().size(), 2);
        const TranscriptVersion letter = f.session.versions().last();
        QCOMPARE(letter.title, QStringLiteral("Referral: Cardiology"));
        QCOMPARE(letter.body, QStringLiteral("Dear colleague,\nPlease see him."));
        QCOMPARE(f.session.selectedVersionId(), letter.id);
        // Takes the content of the second message in the request the server received. It must hold
        // the note the enhance wrote, which shows that the letter is written from the note and not
        // from the raw dictation.
        const QString message = QJsonDocument::fromJson(bedrock.body())
                                    .object()
                                    .value(QLatin1String("messages"))
                                    .toArray()[1]
                                    .toObject()
                                    .value(QLatin1String("content"))
                                    .toString();
        QVERIFY(
            message.contains(QStringLiteral("<note>\nAssessment: palpitations. Plan: cardiology referral.\n</note>")));
        // The referral has been answered by its letter, so its chip is no longer offered.
        QVERIFY(f.session.visibleIntents().isEmpty());
    }

    // The road of a literature review: detection finds the request, its chip's workflow searches the research
    // service, refused until the clinician has signed in through the browser.
    void aLiteratureRequestIsSearchedOnceSignedIn() {
        BedrockProxy bedrock([](const QByteArray& body) {
            if (body.contains("extract the actions they plan to take"))
                return QStringLiteral(R"({"intents": [{"evidence": "look up the evidence for statins",
                                                      "kind": "literatureReview", "status": "willDo",
                                                      "target": "statins after 80"}]})");
            return QStringLiteral("Assessment: hypercholesterolaemia.");
        });
        QVERIFY(bedrock.start());
        ResearchService research;
        QVERIFY(research.start());
        Fixture f;
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.settings.setValue(SettingsKeys::researchBaseUrl, research.base());
        f.settings.setValue(SettingsKeys::researchMcpBaseUrl, research.mcpBase());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        // Plays the clinician who signs in: the link that a real browser would hand back is worked
        // out from the page address. It is queued to the services, so it arrives only after this
        // call has returned, and is dropped if they are gone by then. A page without a link counts
        // as not opened.
        f.browser = [&f](const QUrl& page) {
            const std::optional<QString> callback = ResearchService::callbackFor(page);
            if (callback)
                QMetaObject::invokeMethod(
                    f.services.get(), [&f, link = *callback] { f.services->researchSignIn().acceptCallback(link); },
                    Qt::QueuedConnection);
            return callback.has_value();
        };
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("Cholesterol high at 84. Look up the evidence for statins."));

        f.services->enhanceRun().start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing() && !f.session.isDetectingIntents(), 20000);
        QCOMPARE(f.session.visibleIntents().size(), 1);
        const DetectedIntent request = f.session.visibleIntents().first();
        // Looks the search up afresh on each call, so the waiting checks below see it change.
        // Before there is an entry it yields a default state.
        const auto state = [&f, &request] { return f.session.evidenceSearches().value(request.id); };

        f.services->documents().generateDocument(request);
        // The refused search is not kept for later: after the sign-in the test has to ask for the
        // same document again.
        QTRY_COMPARE_WITH_TIMEOUT(state().message, EvidenceSearchWorkflow::notConnectedMessage(), 10000);

        // Empty until the sign-in answers, so that waiting for an answer and checking whether it
        // was a success stay two separate steps.
        std::optional<Result<void>> signedIn;
        f.services->researchSignIn().connectAccount([&signedIn](Result<void> result) { signedIn = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
        QVERIFY2(signedIn->ok(), qPrintable(signedIn->error().message));

        f.services->documents().generateDocument(request);
        QTRY_COMPARE_WITH_TIMEOUT(state().kind, EvidenceSearchState::Kind::results, 20000);
        QCOMPARE(state().result.query, QStringLiteral("statins after 80"));
        QVERIFY2(state().result.rawText.contains(QStringLiteral("Paper for statins after 80")),
                 qPrintable(state().result.rawText));
        QCOMPARE(f.session.versions().size(), 1); // a search files no note version
    }

    void aPdfThatWentIntoTheCartIsReadForItsRecipient() {
        Fixture f;
        const QString path = f.dir.filePath(QStringLiteral("referral.pdf"));
        QVERIFY(writeFile(path, textPdf("Dear Doctor, thank you for seeing Mr Smith.")));
        // The outer optional says whether the import has finished, the inner one whether it has a
        // notice to show. An import that ends without a notice therefore still ends the wait.
        std::optional<std::optional<QString>> notice;
        QVERIFY(f.services->pdfImport().start(path, [&](const std::optional<QString>& shown) { notice = shown; }));
        QTRY_VERIFY(notice.has_value());
        QCOMPARE(f.session.contextCart().size(), 1);
        // With a clinician profile that has no name the detection stops at its first step, which it logs.
        QCOMPARE(
            count(f.session, QStringLiteral("Recipient detection skipped: set your profile (Settings \u25B8 Profile)")),
            1);
    }

    void aConfirmedRecipientsEnhanceIsFiledAsTheSignedLetter() {
        BedrockProxy bedrock(QStringLiteral(" Thank you for referring Mrs Smith. "));
        QVERIFY(bedrock.start());
        Fixture f;
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        // The name and practice make up the signature at the foot of the letter.
        ClinicianProfile sender;
        sender.name = QStringLiteral("Sam Wu");
        sender.practiceName = QStringLiteral("Harbour Cardiology");
        f.profile.setProfile(sender);
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("palpitations settled on bisoprolol"));
        f.session.setRecipient(CorrespondenceRecipient{QUuid::createUuid(),
                                                       QStringLiteral("Dr John Jones"),
                                                       CorrespondenceRecipient::Role::gp,
                                                       std::nullopt,
                                                       {},
                                                       CorrespondenceRecipient::Source::document});
        // It is the confirmed status, together with the recipient, that makes this enhance come
        // out as a letter instead of a plain note.
        f.session.setRecipientStatus(RecipientStatus::confirmed);
        f.session.setPatient(PatientIdentity{QStringLiteral("Mrs Mary Smith"), {}, {}, {}});
        f.session.setCcList({QStringLiteral("Dr A. Other")});

        f.services->enhanceRun().start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing(), 20000);
        QCOMPARE(f.session.versions().size(), 1);
        const TranscriptVersion letter = f.session.versions().first();
        QCOMPARE(letter.title, QStringLiteral("Letter to Dr John Jones"));
        // The model supplies only the middle paragraph, and the spaces around its reply are
        // trimmed. Everything else comes from the session and the profile: the date, the
        // recipient's full name, a greeting with title and surname, the patient line, the
        // signature with "Dr" put before the name, and the copy list.
        QCOMPARE(letter.body, letterDate(QDate::currentDate()) +
                                  QStringLiteral("\n\nDr John Jones\n\nDear Dr Jones,\n\nRE: Mrs Mary Smith\n\n"
                                                 "Thank you for referring Mrs Smith.\n\nYours sincerely,\n\nDr Sam Wu\n"
                                                 "Harbour Cardiology\n\ncc: Dr A. Other"));
    }

    void theEstimatorSeedsFromTheHistoryOnceItHasOpened_data() {
        QTest::addColumn<bool>("savedBeforeStart");
        QTest::newRow("a run saved in an earlier session") << true;
        QTest::newRow("a run saved after the history opened") << false;
    }

    // The history opens after the services are made; the estimator only learns of its runs then.
    void theEstimatorSeedsFromTheHistoryOnceItHasOpened() {
        QFETCH(bool, savedBeforeStart);
        Fixture f;
        // The services over the first history store go before the second store is opened, so only
        // the new ones are tested.
        f.services.reset();
        // Both rows save one item. In the second row it has no measurements, so the history has a
        // size of 1 there too while the estimator learns nothing from it.
        f.history.insert(savedSession(savedBeforeStart));
        // The second store reads what the first has written, so the saving has to be complete
        // before it loads.
        f.history.finishSaving();
        DictationHistoryStore reopened(f.key.crypto(), f.settings);
        reopened.load();
        // Makes sure the case is the intended one: the services are made while the history is
        // still loading, and so cannot find any run in it yet.
        QVERIFY(reopened.isLoading());
        f.makeServices(reopened);
        QVERIFY(f.services->enhanceEstimator().samples().isEmpty());

        QTRY_VERIFY(!reopened.isLoading());
        QCOMPARE(reopened.size(), 1);
        QCOMPARE(f.services->enhanceEstimator().samples().size(), savedBeforeStart ? 1 : 0);
        if (!savedBeforeStart) {
            // Once the history is open, a new measured run is learned as it is inserted, with no
            // wait for the event loop.
            reopened.insert(savedSession(true));
            QCOMPARE(f.services->enhanceEstimator().samples().size(), 1);
        }
        QCOMPARE(f.services->enhanceEstimator().samples().first().outputChars, 240);
    }

    void quittingWhileEveryWorkflowRunsEndsCleanly_data() {
        using Workflow = SessionStore::Workflow;
        // The enum travels as an int and is turned back in the test, which spares it a metatype
        // declaration of its own.
        QTest::addColumn<int>("finishing");
        QTest::addColumn<bool>("tagging");
        QTest::addColumn<QList<Workflow>>("running");
        // A recording's attribution and a file's import are one patient's at a time, and an import needs the
        // speech model ready: over the rows every workflow runs at a quit.
        const QList<Workflow> alongside{Workflow::llmPrep,    Workflow::enhance,   Workflow::intent,
                                        Workflow::generation, Workflow::recipient, Workflow::command};
        QTest::newRow("speech model loading")
            << int(Finishing::nothing) << false << QList<Workflow>{Workflow::modelPrep} + alongside;
        QTest::newRow("recording being attributed")
            << int(Finishing::recording) << false << QList<Workflow>{Workflow::diarization} + alongside;
        QTest::newRow("imported file being transcribed")
            << int(Finishing::import) << false << QList<Workflow>{Workflow::fileImport} + alongside;
        // The tag pass of a local enhance that ended before the cloud one began.
        QTest::newRow("local enhance being tagged")
            << int(Finishing::nothing) << true
            << QList<Workflow>{Workflow::modelPrep, Workflow::medication} + alongside;
    }

    // Quit while every workflow waits on a back end that never answers: each is cancelled before the
    // services go, and nothing answers into the session afterwards.
    void quittingWhileEveryWorkflowRunsEndsCleanly() {
        using Workflow = SessionStore::Workflow;
        QFETCH(int, finishing);
        QFETCH(bool, tagging);
        QFETCH(QList<Workflow>, running);
        const auto finish = Finishing(finishing);
        BedrockProxy bedrock(QStringLiteral("Assessment: chest pain."));
        QVERIFY(bedrock.start());
        // The server takes requests but keeps its answers back, so every workflow that depends on
        // it stays running until the hold is lifted at the end.
        bedrock.setHeld(true);
        QTemporaryDir models;
        const QString speechFile = models.filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(speechFile, ParakeetFixtureModel::tiny()));
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        diarizer->answers = false;
        // Never calls back, which keeps the preparation of the speech model running for as long as
        // the services live.
        const auto neverLoads = [](ParakeetProvider::ModelProgress, QObject*, const CancelToken&,
                                   ParakeetProvider::ModelDone) {};
        auto microphone = std::make_unique<SpeechInputEngine>(std::vector<float>(16000, 0.0f));
        // Ownership of the engine moves into the services, but the object stays where it is, so
        // this pointer can be used until they are destroyed.
        const SpeechInputEngine* speech = microphone.get();
        auto tagger = std::make_unique<ScriptedTaggerModel>(); // answers only its cancellation
        Fixture f(finish == Finishing::nothing ? ParakeetProvider::ModelLoader(neverLoads) : tinyModel(speechFile),
                  std::move(microphone), [&](Fixture& early) {
                      early.taggerModel = tagger.get();
                      early.generateLocally =
                          [](const LlamaModel&, const QString&, const QString&, const LlamaContext::Sampling&, int,
                             const LocalEnhanceProvider::PieceSink& onPiece, const std::atomic_bool*) -> Result<void> {
                          // Writes one piece and succeeds, so the local enhance ends quickly and
                          // its tag pass begins; that pass then waits on the tagger.
                          onPiece(QStringLiteral("Assessment: palpitations."));
                          return {};
                      };
                      // An import's diariser is still loading; a recording's was ready when it started.
                      early.loadDiarizer = [finish, diarizer](QObject* context, auto done) {
                          if (finish != Finishing::import)
                              postTo(context, [diarizer, done] { done(std::shared_ptr<SpeakerDiarizer>(diarizer)); });
                      };
                  });
        if (finish != Finishing::nothing) {
            // Needed in both cases: without diarisation a recording would not go on to be
            // attributed and an import would not wait for the diariser.
            f.session.setDiarizationEnabled(true);
            bool prepared = false;
            f.services->controller().prepareProvider([&] { prepared = true; });
            QTRY_VERIFY_WITH_TIMEOUT(prepared, 20000);
            QVERIFY(f.services->controller().hasProvider());
        }
        if (finish == Finishing::recording) {
            bool started = false;
            f.services->startRecording([&] { started = true; });
            QTRY_VERIFY_WITH_TIMEOUT(started, 20000);
            QVERIFY2(f.session.isRecording(), qPrintable(f.session.audioPipelineStatus()));
            // Some audio must have reached the recording before it is stopped, or there would be
            // nothing to attribute.
            QTRY_VERIFY_WITH_TIMEOUT(speech->played() > 0, 20000);
            // The end of the stop is not waited for, because the scripted diariser never answers.
            // The running diarisation task is the sign that the test has come far enough.
            f.services->controller().stop({});
            QTRY_VERIFY_WITH_TIMEOUT(f.session.task(Workflow::diarization).isRunning(), 20000);
        }
        if (finish == Finishing::import) {
            // No such file is written here. The import only has to be running, and it stays so
            // because its diariser never finishes loading.
            f.services->controller().importAudio(f.dir.filePath(QStringLiteral("visit.wav")), {});
            QTRY_VERIFY_WITH_TIMEOUT(f.session.task(Workflow::fileImport).isRunning(), 20000);
        }

        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        // Recipient detection stops at its first step when the profile has no name, and would then
        // send no request.
        ClinicianProfile sender;
        sender.name = QStringLiteral("Sam Wu");
        f.profile.setProfile(sender);
        const QString dictation = QStringLiteral("Palpitations for a month. I will refer him to cardiology.");
        f.session.setTranscriptText(dictation);
        if (tagging) {
            // Gone from disk once its enhance is tagged, so what follows goes to the cloud and the model is
            // downloaded again.
            const QString folder = f.services->localModels().modelFolder(LocalModelSpec::utilityModel(f.settings));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QwenFixtureModel::write(folder + QStringLiteral("/model.gguf"), QwenFixtureModel::tiny()));
            f.session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
            f.services->enhanceRun().start();
            // The tag pass has to be running before the model folder is removed and the cloud back
            // end selected, as it follows from the local enhance.
            QTRY_VERIFY_WITH_TIMEOUT(f.session.task(Workflow::medication).isRunning(), 20000);
            QVERIFY(QDir(folder).removeRecursively());
        }
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        // The enhance started below is held and will file nothing, so a note is put in by hand for
        // the letter and the command to work on.
        TranscriptVersion note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Enhanced");
        note.body = QStringLiteral("Assessment: palpitations.");
        f.session.appendVersion(note);

        f.services->controller().prepareProvider();
        f.services->enhanceRun().start();
        // Started directly, since the detection that normally follows an enhance would not begin
        // while that enhance is held.
        f.services->intentDetection().detectIntents(dictation);
        DetectedIntent referral;
        referral.id = QUuid::createUuid();
        referral.kind = QStringLiteral("referral");
        referral.target = QStringLiteral("Cardiology");
        referral.status = IntentStatus::willDo;
        f.services->documents().generateDocument(referral);
        f.services->recipientDetection().start(QStringLiteral("Dear Dr Wu, thank you for seeing Mr Smith."));
        f.session.setCommandText(QStringLiteral("make it shorter"));
        f.services->noteCommands().start(nullptr);
        // The local model's download never ends either.
        LoopbackServer modelHost;
        const Result<QUrl> modelFile = LocalModelSpec::utilityModel(f.settings).hubFile.url();
        QVERIFY(modelFile.ok());
        // Only the path of the model's usual address is used; the host is replaced by this server
        // through the endpoint setting, which therefore has to be set before the preparation
        // starts.
        modelHost.serveSlowly(modelFile.value().path());
        QVERIFY(modelHost.start());
        f.settings.setValue(SettingsKeys::localModelHubEndpoint, modelHost.origin());
        f.services->prepareLocalModel({});
        // One request each from the enhance, the intent detection, the letter, the recipient
        // detection and the note command. The sixth workflow they share, the model download, goes
        // to the other server and is not counted.
        QTRY_COMPARE_WITH_TIMEOUT(bedrock.requestCount(), 5, 20000);

        QList<Task> tasks;
        for (Workflow workflow : std::as_const(running)) {
            // The handles are kept because they can still be asked about cancellation after the
            // services are gone. Each must be running now, or its later cancellation would prove
            // nothing.
            tasks.append(f.session.task(workflow));
            QVERIFY2(tasks.last().isRunning(), QMetaEnum::fromType<Workflow>().valueToKey(int(workflow)));
        }
        const qsizetype versions = f.session.versions().size();

        // Stands for the quit: destroying the services has to cancel all that is still running.
        f.services.reset();
        tagger.reset(); // as the services' own model would go with them
        for (qsizetype i = 0; i < tasks.size(); ++i)
            QVERIFY2(tasks.at(i).isCancelled(), QMetaEnum::fromType<Workflow>().valueToKey(int(running.at(i))));
        QVERIFY(!f.session.isEnhancing());
        QVERIFY(!f.session.isRunningCommand());
        QVERIFY(!f.session.isDetectingIntents());
        QVERIFY(!f.session.generatingIntentId());
        QVERIFY(!f.session.isFinishingRecording());
        // Set up only now, so that the fields written while the workflows were being cancelled do
        // not count, but any later write does.
        QSignalSpy written(&f.session, &SessionStore::fieldChanged);
        bedrock.setHeld(false);
        QTest::qWait(100); // the proxy answers what it held within a few of its 10 ms polls
        // The order matters: after the server has let go of its answers, background work is
        // finished first, and then whatever it posted to this thread is delivered. A late write to
        // the session would show by the next check.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // On failure, names the field that was written first, which points to the workflow that
        // answered too late.
        QVERIFY2(written.isEmpty(), written.isEmpty() ? ""
                                                      : QMetaEnum::fromType<SessionStore::Field>().valueToKey(
                                                            written.first().first().toInt()));
        QCOMPARE(f.session.versions().size(), versions);
    }

    // Local Enhance off gives the weights back (nothing else holds them); on again loads them again.
    void switchingLocalEnhanceOffUnloadsTheModel() {
        QTemporaryDir models;
        // Made before the Fixture, so it is destroyed after the services that use it. Having it
        // here also lets the test ask directly whether the model is loaded.
        LocalModelLoader loader(models.path());
        Fixture f(noSpeechModel, nullptr, [&loader](Fixture& early) { early.localModel = &loader; });
        const LocalModelSpec spec = LocalModelSpec::utilityModel(f.settings);
        // With the model file already in its folder, switching on finds it there and needs no
        // download.
        QVERIFY(QDir().mkpath(loader.modelFolder(spec)));
        QVERIFY(QwenFixtureModel::write(loader.modelFolder(spec) + QStringLiteral("/model.gguf"),
                                        QwenFixtureModel::tiny()));
        for (const char* round : {"switched on", "switched on again"}) {
            f.services->prepareLocalModel({});
            // The state is ready as soon as the call returns, since the file is on disk; the
            // weights are loaded afterwards, hence the wait on the next line.
            QCOMPARE(f.session.llmModelPrep().kind, ModelPrepState::Kind::ready);
            QTRY_VERIFY2_WITH_TIMEOUT(loader.isLoaded(), round, 20000);
            // Watches the weights without holding them. A shared pointer kept here would itself
            // keep them in memory, and they could never be seen to go.
            std::weak_ptr<const LlamaModel> weights;
            loader.load(spec, {}, CancelToken(), [&weights](const Result<LocalModelLoader::Weights>& held) {
                if (held)
                    weights = held.value();
            });
            QTRY_VERIFY2(!weights.expired(), round);

            f.services->unloadLocalModel();
            QVERIFY2(!loader.isLoaded(), round);
            // Goes further than isLoaded(): the loader could forget the model while something else
            // still held it, and the memory would not be given back.
            QVERIFY2(weights.expired(), round);
        }
    }

    void textReplacementsApplyBeforeTheTranscriptIsSent() {
        BedrockProxy bedrock(QStringLiteral("Assessment."));
        QVERIFY(bedrock.start());
        Fixture f;
        f.settings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
        f.key.keychain().set(QStringLiteral("bedrock-api-key"), QStringLiteral("sk-test-1"));
        TextReplacement bp = TextReplacement::created(QDateTime::currentDateTimeUtc());
        bp.targetText = QStringLiteral("blood pressure");
        bp.sourceTerms = {QStringLiteral("BP")};
        // Added after the services were made, so the enhance has to read the replacements when it
        // starts and not from an earlier copy.
        f.textReplacements.add(bp);
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        f.session.setTranscriptText(QStringLiteral("BP is 120/80"));

        f.services->enhanceRun().start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.session.isEnhancing(), 20000);
        // "BP is 120/80" is sent as "blood pressure is 120/80". The next check looks for "BP is"
        // and not for "BP" alone, so the abbreviation elsewhere in the request would not fail it.
        QVERIFY(bedrock.body().contains("blood pressure is 120/80"));
        QVERIFY(!bedrock.body().contains("BP is"));
        QCOMPARE(count(f.session, QStringLiteral("Applied 1 text replacement(s) before enhance")), 1);
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceServices)
#include "TestWorkspaceServices.moc"
