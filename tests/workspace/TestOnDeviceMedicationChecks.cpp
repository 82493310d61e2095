// SPDX-License-Identifier: GPL-3.0-or-later
// The medication checks of an enhance with the shipped lexicon: spelling guidance and cross-check on the
// on-device back ends, and the tag pass after a local-model enhance; none of it for the cloud, whose real
// back end answers from a loopback server.

#include "core/Settings.h"
#include "enhance/CloudBoundText.h"
#include "enhance/CloudEnhanceProvider.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/ScriptedEnhanceProvider.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "support/LoopbackServer.h"
#include "support/PromptPresetFixture.h"
#include "workspace/DictationMedicationReview.h"
#include "workspace/MedicationTagPass.h"
#include "workspace/ScriptedTaggerModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

using namespace vantrel;
using namespace vantrel::test;

// Runs a whole enhance per back end and checks which medication steps go with it. init wires an
// EnhanceRun to a session, three providers and two hooks: one reviews the finished note, the other
// starts the tag pass. The cloud provider talks HTTP to a loopback server whose recorded request
// is inspected, while the other two are scripted and answered by the test. A test selects a
// provider in the session, starts the run and reads the outcome from the session's versions and
// medication check.
class TestOnDeviceMedicationChecks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackServer> m_cloud;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<PromptStore> m_prompts;
    std::unique_ptr<EnhanceEstimator> m_estimator;
    std::unique_ptr<CloudBoundText> m_cloudText;
    std::unique_ptr<EnhanceProviderRegistry> m_registry;
    // Borrowed pointers to the scripted providers, which m_registry owns. They are good only as
    // long as that registry lives, so init empties the map before filling it again.
    QHash<EnhanceProviderID, ScriptedEnhanceProvider*> m_providers;
    ScriptedTaggerModel m_model;
    std::unique_ptr<MedicationTagPass> m_tagPass;
    std::unique_ptr<EnhanceRun> m_run;

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        // The dictation holds one misheard name, "meta pro lol" for metoprolol, and one brand
        // name, "lipitor", which the scripted note below gives as atorvastatin. The expected
        // guidance, findings and tags follow from these two.
        m_session->setTranscriptText(QStringLiteral("Started meta pro lol 25 mg daily, continue lipitor 40 mg."));
        m_prompts = std::make_unique<PromptStore>(*m_settings, QStringList{});
        m_prompts->setItems({preset(QStringLiteral("note"), true)});
        m_estimator = std::make_unique<EnhanceEstimator>(*m_settings, nullptr);
        m_cloud = std::make_unique<LoopbackServer>();
        // The route is set before the server starts. httplib runs the handler on a thread of its
        // own, so it does no more than record the request and send a fixed reply.
        m_cloud->server().Post(
            "/api/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
                m_cloud->seen(request);
                // This note leaves out lipitor and adds aspirin, so a cross-check would have
                // something to report. That gives the empty medication check in the cloud test its
                // meaning.
                response.set_content(
                    R"({"choices": [{"message": {"content": "Started metoprolol 25 mg daily. Aspirin 100 mg."}}]})",
                    "application/json");
            });
        QVERIFY(m_cloud->start());
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, OnDeviceAnalysisPass::Model{});
        providers.push_back(std::make_unique<CloudEnhanceProvider>(
            *m_cloudText, [](const QString&) { return std::optional(QStringLiteral("or-key")); },
            m_cloud->url(QStringLiteral("/"))));
        m_providers.clear();
        for (EnhanceProviderID id : {EnhanceProviderID::onDevice, EnhanceProviderID::localModel}) {
            auto provider = std::make_unique<ScriptedEnhanceProvider>(id);
            // The pointer is taken before the provider is moved into the list, since the local one
            // is empty afterwards.
            m_providers.insert(id, provider.get());
            providers.push_back(std::move(provider));
        }
        m_registry = std::make_unique<EnhanceProviderRegistry>(std::move(providers));
        m_model.requests.clear();
        // No corrector or drug groups are passed, so the pass works with its defaults; the
        // local-model row relies on them to turn "meta pro lol" into metoprolol.
        m_tagPass = std::make_unique<MedicationTagPass>(*m_session, m_model);
        EnhanceRun::Neighbours neighbours;
        neighbours.reviewMedications = &DictationMedicationReview::shared;
        // Hands the pass's task back to the run. The dictation is passed on, not the note, so the
        // tags are about what was said.
        neighbours.tagMedications = [this](const QUuid& id, const QString& dictation) {
            return m_tagPass->start(id, dictation);
        };
        m_run = std::make_unique<EnhanceRun>(*m_session, *m_registry, *m_estimator, *m_prompts, std::move(neighbours));
    }

    // The run goes first because its hook calls m_tagPass and it uses the registry. The registry
    // follows with the cloud provider in it, and the server that provider talks to goes last.
    void cleanup() {
        m_run.reset();
        m_tagPass.reset();
        m_registry.reset();
        m_cloud.reset();
    }

    void cloudEnhanceCarriesNoMedicationChecks() {
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
        m_run->start();
        // The answer comes over a real connection, so the version appears only after the event
        // loop has run.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->versions().size(), 1, 10'000);
        const std::vector<LoopbackServer::Request> requests = m_cloud->seenRequests();
        QCOMPARE(requests.size(), size_t(1));
        const QJsonArray messages = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body))
                                        .object()
                                        .value(QLatin1String("messages"))
                                        .toArray();
        // Without this check an unreadable or empty body would pass, because the loop below would
        // have nothing to look at.
        QVERIFY(!messages.isEmpty());
        for (const QJsonValue& message : messages) {
            const QString content = message.toObject().value(QLatin1String("content")).toString();
            QVERIFY(!content.contains(QStringLiteral("Medication spelling guidance")));
            // The dictation spells the drug "meta pro lol", so the correct name could reach the
            // request only through the guidance.
            QVERIFY(!content.contains(QStringLiteral("metoprolol")));
        }
        // The cloud's note names a drug that was not dictated, but the cloud gets no cross-check and no tag pass.
        QVERIFY(m_session->medicationCheck().isEmpty());
        QVERIFY(m_model.requests.isEmpty());
        QVERIFY(!m_session->task(SessionStore::Workflow::medication).isRunning());
    }

    void checksFollowTheBackEnd_data() {
        // The back end travels through the table as an int and is turned back into the enum in the
        // test.
        QTest::addColumn<int>("backEnd");
        QTest::addColumn<bool>("tagging");
        QTest::newRow("system model: guidance and check") << int(EnhanceProviderID::onDevice) << false;
        QTest::newRow("local model: guidance, check, then tags") << int(EnhanceProviderID::localModel) << true;
    }
    void checksFollowTheBackEnd() {
        QFETCH(int, backEnd);
        QFETCH(bool, tagging);
        const auto id = EnhanceProviderID(backEnd);
        m_session->setSelectedEnhanceProviderId(id);
        ScriptedEnhanceProvider* provider = m_providers.value(id);
        m_run->start();
        // The request reaches the scripted provider within start(), so no waiting is needed. init
        // makes new providers for each row, hence exactly one.
        QCOMPARE(provider->requests.size(), 1);
        const QString prompt = provider->requests.front().systemPrompt;
        QVERIFY(prompt.contains(QStringLiteral("- \"meta pro lol\" -> metoprolol\n")));
        QVERIFY(prompt.contains(QStringLiteral("Medication spelling guidance")));

        EnhanceResponse response;
        response.enhancedText =
            QStringLiteral("Started metoprolol 25 mg daily. Continue atorvastatin 40 mg. Aspirin 100 mg.");
        response.modelLabel = QStringLiteral("Model");
        response.usedProviderId = id;
        // Answering files the new version and its medication check before the call returns.
        provider->answer(response);
        const QUuid added = m_session->versions().last().id;
        MedicationCheckState check = m_session->medicationCheck().value(added);
        // Metoprolol matches the guided spelling and atorvastatin counts as the dictated lipitor,
        // so aspirin is left as the one drug nobody dictated.
        QCOMPARE(check.findings.size(), 1);
        QCOMPARE(check.findings[0].name, QStringLiteral("aspirin"));
        QCOMPARE(check.findings[0].issue, DrugMentionIssue::invented);
        // With the local model the flag is already up when the version is filed, as the tag pass
        // has started and waits for its answer.
        QCOMPARE(check.isTagging, tagging);
        QCOMPARE(m_model.requests.size(), tagging ? 1 : 0);
        if (!tagging)
            return;
        QCOMPARE(m_model.requests[0].userTurn,
                 QStringLiteral("Transcript:\nStarted meta pro lol 25 mg daily, continue lipitor 40 mg."));
        m_model.answer(QStringLiteral("meta pro lol\tgarbled\nlipitor\trecognized"));
        check = m_session->medicationCheck().value(added);
        QVERIFY(!check.isTagging);
        // The model calls "meta pro lol" garbled, but the lexicon knows a name for it, so it
        // becomes corrected and carries metoprolol. A garbled name without such a match would be
        // uncertain.
        QCOMPARE(check.tags,
                 (QList<TaggedDrugMention>{
                     {QStringLiteral("meta pro lol"), TaggedMentionStatus::corrected, QStringLiteral("metoprolol")},
                     {QStringLiteral("lipitor"), TaggedMentionStatus::recognized, {}}}));
        QVERIFY(!m_session->task(SessionStore::Workflow::medication).isRunning());
    }
};

QTEST_GUILESS_MAIN(TestOnDeviceMedicationChecks)
#include "TestOnDeviceMedicationChecks.moc"
