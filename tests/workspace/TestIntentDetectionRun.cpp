// SPDX-License-Identifier: GPL-3.0-or-later
// Intent detection after an enhance: where it runs, what it writes into the session and the log, and what a
// cloud run sends with redaction on (against a loopback proxy).
#include "actions/ActionStore.h"
#include "actions/IntentDetector.h"
#include "actions/IntentPrompt.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/DeliveredEvents.h"
#include "support/FakeAnalysisModel.h"
#include "support/HeldPool.h"
#include "support/PrintedLines.h"
#include "workspace/CloudConsent.h"
#include "workspace/IntentDetectionRun.h"

#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace vantrel;

namespace {

/// One model path as a test plays it: keeps each call and answers when told (a cancelled call answers with
/// its cancellation at once, as the real paths do).
class ScriptedPath {
public:
    struct Call {
        QString text;
        IntentExtraction extraction;
        // Kept so that a test can report progress in the middle of a call, as
        // eachEndingClearsTheFlags does.
        IntentDetectionRun::Progress progress;
    };

    // The returned function points back to this object, which must therefore outlive the run that
    // uses it. It only records the call; nothing is answered until the test does so or the token
    // is cancelled.
    IntentDetectionRun::Detect detect() {
        return [this](const QString& text, const IntentExtraction& extraction, IntentDetectionRun::Progress progress,
                      const CancelToken& token, IntentDetectionRun::Done done) {
            calls.append({text, extraction, progress});
            // Appended in step with `calls`, so one index names the same call in both lists.
            pending.append(done);
            // The cancellation uses its own copy of the callback, while the one in `pending` stays
            // usable. A test can thus send a late answer to a call that was already cancelled, and
            // the run has to ignore it.
            token.onCancel(&m_context, [done] { done(Error::cancelled()); });
        };
    }
    /// Answers the call `index` with what the extraction reads in `reply` against the text it was given.
    void reply(qsizetype index, const QString& reply) {
        // Parses with the extraction and the text of that very call, so evidence is matched
        // against what this run was given and not against a later one.
        answer(index, calls[index].extraction.parse(reply, calls[index].text));
    }
    // The callback is called in place and not removed, so the indexes of later calls do not shift.
    void answer(qsizetype index, Result<QList<DetectedIntent>> result) { pending[index](std::move(result)); }

    QList<Call> calls;
    QList<IntentDetectionRun::Done> pending;

private:
    QObject m_context;
};

// The two sentences also appear separately in the download test, as the transcript and the open
// segment. Joined by one space they must equal this text.
const QString dictation = QStringLiteral("I'll refer her to endocrinology. I will chase the TSH.");
// Both evidence phrases occur word for word in `dictation`. The first is still to be done and the
// second is already done, which is why the log counts 2 intents but 1 actionable.
const QString twoIntents = QStringLiteral(
    R"({"intents": [{"evidence": "refer her to endocrinology", "kind": "referral", "status": "willDo", "target": "Endocrinology"},
                    {"evidence": "chase the TSH", "kind": "followUp", "status": "alreadyDone"}]})");

} // namespace

// Runs detection against a real session, with the on-device and cloud paths scripted so that each
// test decides when and how a call ends. The plan picks a path, a cloud call first passes the
// privacy check, and the ending is then read from the session: its intents, its flags, its
// messages and its log. Two tests replace the scripted cloud path with the real provider and a
// loopback proxy, to check what is sent and where the reply is processed.
class TestIntentDetectionRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ActionStore> m_actions;
    test::FakeAnalysisModel m_analysis;
    std::unique_ptr<CloudBoundText> m_cloudText;
    std::unique_ptr<ScriptedPath> m_onDevice;
    std::unique_ptr<ScriptedPath> m_cloud;
    std::unique_ptr<IntentDetectionRun> m_run;
    // Read by the probe each time the session asks, so a test can change it after init() without
    // building a new session.
    bool m_modelOnDisk = false;

    // The prefix is deliberately short: it takes in detection, skip and failure lines as well as
    // those of the model download. A comparison with the whole list therefore also shows that no
    // further line of this kind was written.
    QStringList intentLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            if (event.message.startsWith(QStringLiteral("Intent")))
                lines.append(event.message);
        return lines;
    }

    // Replaces the current run. Without an argument the cloud path is the scripted one; a given
    // function takes its place, while the on-device path stays scripted either way.
    void makeRun(IntentDetectionRun::Detect cloud = {}) {
        IntentDetectionRun::Paths paths{m_onDevice->detect(), cloud ? std::move(cloud) : m_cloud->detect()};
        m_run = std::make_unique<IntentDetectionRun>(*m_session, *m_actions, *m_cloudText, std::move(paths));
    }

    /// The cloud path through `bedrock`, as the application wires it.
    static IntentDetectionRun::Detect through(BedrockEnhanceProvider& bedrock) {
        // Holds the provider by reference, so no detection may start through this function once
        // the provider is gone. The progress callback is dropped, which means this path reports no
        // status.
        return [&bedrock](const QString& text, const IntentExtraction& extraction, IntentDetectionRun::Progress,
                          const CancelToken& token, IntentDetectionRun::Done done) {
            bedrock.detectIntents(text, extraction, QString::fromLatin1(BedrockEnhanceProvider::intentModelId), token,
                                  std::move(done));
        };
    }

    static DetectedIntent intent(const QString& kind, const QString& evidence) {
        return {QUuid::createUuid(), kind, IntentStatus::willDo, evidence, std::nullopt};
    }

private Q_SLOTS:
    void init() {
        // Each test gets a settings file with a new name, so a value such as redactPII set in one
        // test cannot reach the next.
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_modelOnDisk = false;
        m_session->setUtilityModelProbe([this] { return m_modelOnDisk; });
        m_actions = std::make_unique<ActionStore>(*m_settings);
        m_analysis = test::FakeAnalysisModel();
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_analysis.model());
        m_onDevice = std::make_unique<ScriptedPath>();
        m_cloud = std::make_unique<ScriptedPath>();
        // Comes last because the run takes references to the session, the actions and the cloud
        // text, and copies its functions from both scripted paths.
        makeRun();
    }

    void thePlanChoosesThePath_data() {
        QTest::addColumn<EnhanceProviderID>("backEnd");
        QTest::addColumn<bool>("modelOnDisk");
        QTest::addColumn<int>("onDeviceCalls");
        QTest::addColumn<int>("cloudCalls");
        QTest::newRow("model on disk wins over a local back end") << EnhanceProviderID::localModel << true << 1 << 0;
        QTest::newRow("model on disk wins over the proxy") << EnhanceProviderID::bedrock << true << 1 << 0;
        QTest::newRow("proxy") << EnhanceProviderID::bedrock << false << 0 << 1;
        // The chosen back end decides where enhancing happens, but intent detection has only one
        // cloud path, so this choice leads there too.
        QTest::newRow("other cloud back end still asks the proxy") << EnhanceProviderID::cloud << false << 0 << 1;
    }
    void thePlanChoosesThePath() {
        QFETCH(EnhanceProviderID, backEnd);
        QFETCH(bool, modelOnDisk);
        QFETCH(int, onDeviceCalls);
        QFETCH(int, cloudCalls);
        m_session->setSelectedEnhanceProviderId(backEnd);
        m_modelOnDisk = modelOnDisk;

        const Task task = m_run->detectIntents(dictation);
        QVERIFY(task.isRunning());
        // The flag is up as soon as detectIntents() returns, even when the cloud call itself has
        // not been made yet.
        QVERIFY(m_session->isDetectingIntents());
        // The cloud path goes through the privacy entry point, which answers on the next turn.
        QTRY_COMPARE(m_onDevice->calls.size() + m_cloud->calls.size(), onDeviceCalls + cloudCalls);
        QCOMPARE(m_onDevice->calls.size(), onDeviceCalls);
        ScriptedPath& used = onDeviceCalls ? *m_onDevice : *m_cloud;
        QCOMPARE(used.calls[0].text, dictation);
        // The prompt is built from the enabled actions, so both paths must be given the same
        // instructions for the same settings.
        QCOMPARE(used.calls[0].extraction.systemPrompt, IntentPrompt::systemPrompt(m_actions->enabledActions()));

        // The scripted reply reaches the run inside this call, so the cleared flag and the written
        // intents are checked without waiting.
        used.reply(0, twoIntents);
        QVERIFY(!m_session->isDetectingIntents());
        QVERIFY(!task.isRunning());
        QCOMPARE(m_session->detectedIntents().size(), 2);
        QCOMPARE(m_session->visibleIntents().size(), 0); // no action lookup wired here
        QCOMPARE(intentLines(), QStringList{QStringLiteral("Intent detection: 2 intent(s), 1 actionable")});
    }

    // With OpenRouter chosen the proxy is another service: detection waits for the clinician's word, and once
    // it is declined in the session it no longer asks.
    void anotherServiceWaitsForTheClinician_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("declined") << false;
    }
    void anotherServiceWaitsForTheClinician() {
        QFETCH(bool, allowed);
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
        CloudConsent consent(*m_session, *m_settings);
        int questions = 0;
        std::function<void(CloudConsent::Answer)> answer;
        consent.setSheet([&](const CloudConsent::Question& question, std::function<void(CloudConsent::Answer)> a) {
            ++questions;
            QCOMPARE(question.destination,
                     (CloudDestination{CloudService::bedrockProxy, {SentContent::dictation}, true}));
            // The answer is stored and not given at once, which keeps the question open while the
            // test checks that nothing has been sent.
            answer = std::move(a);
        });
        // Connects the privacy check to the consent object, so a cloud call cannot go ahead until
        // `done` has been called with the clinician's choice.
        m_cloudText->setConsentGate(
            [&consent](const CloudDestination& destination, QObject* context, const CancelToken& token,
                       std::function<void(bool)> done) { consent.ask(destination, context, token, std::move(done)); });

        m_run->detectIntents(dictation);
        QTRY_COMPARE(questions, 1);
        // Lets pending events finish first. Otherwise the zero calls below could simply mean that
        // a call had not arrived yet.
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(m_cloud->calls.size(), 0);
        answer(allowed ? CloudConsent::Answer::send : CloudConsent::Answer::decline);
        // Either ending is accepted here, because an allowed run is still detecting with its call
        // open, while a declined run has finished without one.
        QTRY_VERIFY(!m_session->isDetectingIntents() || m_cloud->calls.size() == 1);
        QCOMPARE(m_cloud->calls.size(), allowed ? 1 : 0);
        if (allowed)
            return;
        // A declined run is logged as skipped, not as failed, and the session holds a message that
        // says so.
        QCOMPARE(intentLines(),
                 QStringList{QStringLiteral("Intent detection skipped: ") + CloudBoundText::consentDeclinedDetail()});
        QCOMPARE(m_session->intentsSkipped(), std::optional<QString>(IntentDetectionRun::skippedAsDeclined()));
        // The second run must find the earlier refusal: the count of questions stays at 1 and the
        // run ends by itself, with no call to the cloud path.
        m_run->detectIntents(dictation);
        QTRY_VERIFY(!m_session->isDetectingIntents());
        QCOMPARE(questions, 1);
        QCOMPARE(m_cloud->calls.size(), 0);
    }

    void anOfferedDownloadRunsNothingAndKeepsTheIntents() {
        const QList<DetectedIntent> earlier{intent(QStringLiteral("referral"), QStringLiteral("refer her"))};
        m_session->setDetectedIntents(earlier);
        // With this back end and no model on disk there is nothing to run, so the plan becomes an
        // offer to download the model.
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        bool flagRaised = false;
        // Listens for the signal because a flag raised and lowered again would look untouched at
        // the end.
        connect(m_session.get(), &SessionStore::fieldChanged, this,
                [&](SessionStore::Field field) { flagRaised |= field == SessionStore::Field::isDetectingIntents; });

        const Task task = m_run->detectIntents(dictation);
        // An empty task means that no run was started, so there is nothing to wait for or to stop.
        QVERIFY(task.isEmpty());
        QVERIFY(!flagRaised);
        QCOMPARE(m_onDevice->calls.size() + m_cloud->calls.size(), 0);
        QCOMPARE(m_session->intentPlan(), IntentDetector::Plan::offerModelDownload());
        QCOMPARE(m_session->detectedIntents(), earlier);
        QCOMPARE(intentLines(),
                 QStringList{QStringLiteral("Intent detection: on-device model not downloaded; offering")});
    }

    // Every way a run ends: the flags are cleared, and only a reply that is still wanted replaces the intents.
    void eachEndingClearsTheFlags_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("intents");
        QTest::addColumn<QString>("line");
        // The body stores one intent before the run. A count of 1 in these rows means it was kept,
        // and 0 means that a valid reply, although empty, replaced it.
        QTest::newRow("empty reply") << "reply {\"intents\": []}" << 0
                                     << QStringLiteral("Intent detection: 0 intent(s), 0 actionable");
        QTest::newRow("stopped") << "stop" << 1 << QStringLiteral("Intent detection stopped by user");
        QTest::newRow("answered after the stop") << "stop after answer" << 1 << QString();
        QTest::newRow("unreadable reply")
            << "reply Sorry, no." << 1
            << QStringLiteral("Intent detection failed: Intent detection returned malformed JSON: Sorry, no.");
        QTest::newRow("proxy error") << "error" << 1
                                     << QStringLiteral("Intent detection failed: The proxy failed. (HTTP 502)");
    }
    void eachEndingClearsTheFlags() {
        QFETCH(QString, ending);
        QFETCH(int, intents);
        QFETCH(QString, line);
        m_session->setDetectedIntents({intent(QStringLiteral("referral"), QStringLiteral("refer her"))});
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        // A model on disk sends the call down the on-device path, which is called directly. That
        // is why calls[0] can be used right after detectIntents().
        m_modelOnDisk = true;
        test::PrintedLines printed;

        const Task task = m_run->detectIntents(dictation);
        m_onDevice->calls[0].progress(QStringLiteral("Loading language model"));
        QCOMPARE(m_session->privacyPipelineStatus(), QStringLiteral("Action detection \u00B7 Loading language model"));
        if (ending.startsWith(QStringLiteral("reply ")))
            m_onDevice->reply(0, ending.mid(6));
        else if (ending == QLatin1String("stop"))
            m_session->cancelTask(SessionStore::Workflow::intent);
        else if (ending == QLatin1String("error"))
            m_onDevice->answer(0, Error::failure(QStringLiteral("The proxy failed."), QStringLiteral("HTTP 502")));
        else {
            // The model has answered but the answer is still on its way when the stop comes.
            auto answer = std::exchange(m_onDevice->pending[0], [](Result<QList<DetectedIntent>>) {});
            task.cancel();
            // A successful but empty list that arrives after the stop. If the run accepted it, the
            // stored intent would vanish and the count would be 0 instead of 1.
            answer(QList<DetectedIntent>{});
        }
        QTRY_VERIFY(!m_session->isDetectingIntents());
        // The status set by the progress report above must go away with every ending, or the
        // window would keep showing a model that is loading.
        QCOMPARE(m_session->privacyPipelineStatus(), std::nullopt);
        QVERIFY(!task.isRunning());
        QCOMPARE(m_session->detectedIntents().size(), intents);
        QCOMPARE(intentLines(), line.isEmpty() ? QStringList{} : QStringList{line});
        // The rejected reply may quote the dictation, so the parse error goes to the session's log
        // and must not appear among the printed lines.
        for (const QString& printedLine : printed.lines())
            QVERIFY2(!printedLine.contains(QStringLiteral("malformed")), qPrintable(printedLine));
    }

    // A second enhance starts a second detection: the first is cancelled, and its late answer neither writes
    // its intents nor clears the flags of the run that replaced it.
    void aNewRunSupersedesTheRunningOne() {
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        m_modelOnDisk = true;
        const Task first = m_run->detectIntents(QStringLiteral("I will chase the TSH."));
        const Task second = m_run->detectIntents(dictation);
        QVERIFY(first.isCancelled());
        QVERIFY(second.isRunning());
        QVERIFY(m_session->isDetectingIntents());
        // The session's slot for this workflow already holds the second task, so a stop from now
        // on reaches the right run.
        QCOMPARE(m_session->task(SessionStore::Workflow::intent), second);

        // A usable answer for the cancelled run. Neither its intent nor its ending may show, since
        // the flag now belongs to the second run.
        m_onDevice->answer(0,
                           QList<DetectedIntent>{intent(QStringLiteral("followUp"), QStringLiteral("chase the TSH"))});
        QVERIFY(m_session->isDetectingIntents());
        QVERIFY(m_session->detectedIntents().isEmpty());
        m_onDevice->reply(1, twoIntents);
        QVERIFY(!m_session->isDetectingIntents());
        QCOMPARE(m_session->detectedIntents().size(), 2);
        // One line only: the replaced run leaves neither a result nor a "stopped" line.
        QCOMPARE(intentLines(), QStringList{QStringLiteral("Intent detection: 2 intent(s), 1 actionable")});
    }

    void theDownloadReadsTheLiveTranscript_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("intents");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("line");
        // A successful download logs no line of its own under the "Intent" prefix, so the expected
        // line is empty although two intents are written.
        QTest::newRow("found") << "reply" << 2 << std::optional<QString>() << QString();
        QTest::newRow("stopped") << "stop" << 0 << std::optional<QString>()
                                 << QStringLiteral("Intent model download stopped by user");
        QTest::newRow("answered after the stop") << "stop after answer" << 0 << std::optional<QString>() << QString();
        // Only a failed fetch sets the error shown to the user. The log line carries the same
        // reason behind a different lead.
        QTest::newRow("fetch failed") << "error" << 0
                                      << std::optional(
                                             QStringLiteral("Couldn't prepare the on-device intent model: Offline."))
                                      << QStringLiteral("Intent model download failed: Offline.");
    }
    void theDownloadReadsTheLiveTranscript() {
        QFETCH(QString, ending);
        QFETCH(int, intents);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, line);
        m_session->setTranscriptText(QStringLiteral("I'll refer her to endocrinology."));
        m_session->setPartialSegment(QStringLiteral("I will chase the TSH."));

        const Task task = m_run->downloadIntentModel();
        QVERIFY(m_session->isDetectingIntents());
        QCOMPARE(m_onDevice->calls.size(), 1);
        // The text is put together from the finished transcript and the segment still being
        // spoken. Leaving out the second would lose the follow-up sentence.
        QCOMPARE(m_onDevice->calls[0].text, dictation);
        if (ending == QLatin1String("reply")) {
            m_onDevice->reply(0, twoIntents);
        } else if (ending == QLatin1String("stop")) {
            task.cancel();
        } else if (ending == QLatin1String("error")) {
            // No technical detail is given here, so the log line ends with the message and has no
            // part in brackets.
            m_onDevice->answer(0, Error::failure(QStringLiteral("Offline.")));
        } else {
            auto answer = std::exchange(m_onDevice->pending[0], [](Result<QList<DetectedIntent>>) {});
            task.cancel();
            // This late answer carries one intent while the row expects 0, so accepting it after
            // the stop would fail the test.
            answer(QList<DetectedIntent>{intent(QStringLiteral("referral"), QStringLiteral("refer her"))});
        }
        QTRY_VERIFY(!m_session->isDetectingIntents());
        QCOMPARE(m_session->detectedIntents().size(), intents);
        QCOMPARE(m_session->enhanceError(), error);
        QCOMPARE(intentLines(), line.isEmpty() ? QStringList{} : QStringList{line});
    }

    // With redaction on the proxy sees placeholders only; the reply's evidence is restored and must stand in
    // what the clinician actually said.
    void aRedactedCloudRunSendsNoIdentifier() {
        m_settings->setValue(SettingsKeys::redactPII, true);
        // Reports the name only for a chunk that contains it. A finding for text that is not there
        // would not match the chunk being checked.
        m_analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
            return test::analysisJson(
                chunk.contains(QStringLiteral("Sam Smith"))
                    ? QList<test::ModelSpan>{{QStringLiteral("personName"), QStringLiteral("Sam Smith"), {}}}
                    : QList<test::ModelSpan>{});
        });
        // The reply quotes the placeholder, as a model would that never saw the name. The session
        // may only store this evidence once the name is back in place.
        test::BedrockProxy proxy(QStringLiteral(
            R"({"intents": [{"evidence": "refer [PERSON_1] to cardiology", "kind": "referral", "status": "willDo"}]})"));
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        BedrockEnhanceProvider bedrock(*m_settings, *m_cloudText, [](const QString&) { return QStringLiteral("key"); });
        // The run has to be rebuilt, because the one from init() is bound to the scripted cloud
        // path.
        makeRun(through(bedrock));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);

        m_run->detectIntents(QStringLiteral("I will refer Sam Smith to cardiology."));
        // Allows more time than the scripted tests, since this run includes a real request over
        // the loopback connection.
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isDetectingIntents(), 10'000);
        QCOMPARE(proxy.requestCount(), 1);
        // Checks the request as it arrived. The two checks belong together: the name is absent,
        // and the placeholder shows that the sentence was sent with a substitute and not simply
        // cut.
        QVERIFY(!proxy.body().contains("Sam Smith"));
        QVERIFY(proxy.body().contains("[PERSON_1]"));
        QCOMPARE(m_session->detectedIntents().size(), 1);
        // The evidence reads as the clinician said it, so it can be found again in the dictation.
        QCOMPARE(m_session->detectedIntents()[0].evidence, QStringLiteral("refer Sam Smith to cardiology"));
    }

    // The reply is restored and read on a worker: while every thread of the pool is taken no intent comes, though
    // the reply is in; a run stopped meanwhile writes none.
    void theCloudReplyIsReadOnAWorker_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("written") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    void theCloudReplyIsReadOnAWorker() {
        QFETCH(bool, stopped);
        m_settings->setValue(SettingsKeys::redactPII, true);
        m_analysis.setAnswer([](const QString&, int) -> GenerationResult {
            return test::analysisJson({{QStringLiteral("personName"), QStringLiteral("Sam Smith"), {}}});
        });
        test::BedrockProxy proxy(QStringLiteral(
            R"({"intents": [{"evidence": "refer [PERSON_1] to cardiology", "kind": "referral", "status": "willDo"}]})"));
        // The proxy takes the request but keeps its answer back, which gives the test time to
        // occupy the pool before there is a reply to process.
        proxy.setHeld(true);
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        BedrockEnhanceProvider bedrock(*m_settings, *m_cloudText, [](const QString&) { return QStringLiteral("key"); });
        makeRun(through(bedrock));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        const Task task = m_run->detectIntents(QStringLiteral("I will refer Sam Smith to cardiology."));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requestCount(), 1, 10'000);

        // Taken only after the request has arrived, so whatever had to happen before sending was
        // done with the pool still free.
        test::HeldPool pool;
        proxy.setHeld(false);
        // Makes sure that the answer has left the proxy. From here on, a missing intent is due to
        // the occupied pool and not to a slow reply.
        QTRY_COMPARE(proxy.answerCount(), 1);
        QTest::qWait(300); // time for the reply to reach this thread, where it must wait
        QVERIFY(m_session->isDetectingIntents());
        QVERIFY(m_session->detectedIntents().isEmpty());
        // The stop falls after the reply was sent but before a worker can read it, so the finished
        // reading must find the run cancelled.
        if (stopped)
            task.cancel();
        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isDetectingIntents(), 10'000);
        if (stopped) {
            // The reply was complete and valid, yet nothing is written, and the run is logged as
            // stopped.
            QVERIFY(m_session->detectedIntents().isEmpty());
            QCOMPARE(intentLines(), QStringList{QStringLiteral("Intent detection stopped by user")});
        } else {
            QCOMPARE(m_session->detectedIntents().size(), 1);
            QCOMPARE(m_session->detectedIntents()[0].evidence, QStringLiteral("refer Sam Smith to cardiology"));
        }
    }

    void aRedactedRunSkipsWhenTheIdentifierCheckCannotRun() {
        m_settings->setValue(SettingsKeys::redactPII, true);
        m_analysis.setAvailable(false);
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);

        m_run->detectIntents(dictation);
        QTRY_VERIFY(!m_session->isDetectingIntents());
        QCOMPARE(m_cloud->calls.size(), 0);
        // A skipped run is not an error of the enhance, so that message stays empty; the reason
        // goes to intentsSkipped() and the log.
        QCOMPARE(m_session->enhanceError(), std::nullopt);
        QCOMPARE(intentLines(),
                 QStringList{QStringLiteral("Intent detection skipped: ") + CloudBoundText::notSentDetail()});
        // Said in the window, not only in the log; the next run that looks takes it back.
        QCOMPARE(m_session->intentsSkipped(), std::optional<QString>(IntentDetectionRun::skippedForPrivacy()));
        m_settings->setValue(SettingsKeys::redactPII, false);
        m_run->detectIntents(dictation);
        // Checked without waiting: the message goes away when the new run starts, not when its
        // answer comes.
        QCOMPARE(m_session->intentsSkipped(), std::nullopt);
    }
};

// Provides an application object and an event loop without a GUI; the waits and the loopback
// connection depend on that loop.
QTEST_GUILESS_MAIN(TestIntentDetectionRun)
#include "TestIntentDetectionRun.moc"
