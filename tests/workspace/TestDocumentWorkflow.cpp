// SPDX-License-Identifier: GPL-3.0-or-later
// Documents from detected intents, written by a loopback Bedrock proxy: what is sent, the version that is
// filed, every ending, one generation per intent, and the privacy rules on the way out.
#include "actions/ActionStore.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "store/ClinicianProfileStore.h"
#include "support/BedrockProxy.h"
#include "support/FakeAnalysisModel.h"
#include "support/HeldPool.h"
#include "workspace/CloudConsent.h"
#include "workspace/DocumentRequest.h"
#include "workspace/DocumentWorkflow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// The kind is what the workflow uses to find the action, so tests vary it to reach a letter, a
// checklist, a search or nothing at all. Each call makes a new id, so two intents with equal text
// still count as different ones.
DetectedIntent intent(const QString& kind, const QString& evidence, std::optional<QString> target = std::nullopt,
                      IntentStatus status = IntentStatus::willDo) {
    return {QUuid::createUuid(), kind, status, evidence, std::move(target)};
}

// Without a kind the version stands for the clinician's note; with one it stands for an earlier
// generated document, which must not be taken for the note.
TranscriptVersion version(const QString& body, std::optional<QString> kind = std::nullopt) {
    return {QUuid::createUuid(), QStringLiteral("Note"),          body,
            std::nullopt,        QDateTime::currentDateTimeUtc(), std::move(kind)};
}

Snippet snippet(const QString& body, bool enabled) {
    Snippet cart;
    cart.id = QUuid::createUuid();
    cart.body = body;
    cart.enabled = enabled;
    return cart;
}

QJsonObject requestBody(test::BedrockProxy& proxy) { return QJsonDocument::fromJson(proxy.body()).object(); }

// Reads the second entry of the messages array, which carries the user message. The index is
// fixed, so a change in the number or order of messages sent has to be followed here.
QString userMessage(test::BedrockProxy& proxy) {
    return requestBody(proxy)
        .value(QLatin1String("messages"))
        .toArray()[1]
        .toObject()
        .value(QLatin1String("content"))
        .toString();
}

} // namespace

// Runs the real workflow, stores, redaction and chat client, with fakes only at the edges: the
// analysis model, the key, the evidence search and a loopback proxy. A generation carries on after
// generateDocument returns, so tests spin the event loop until the session's generatingIntentId is
// cleared and only then look at versions, errors and debug lines.
class TestDocumentWorkflow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order of declaration, so at the end the workflow goes
    // before the stores, cloud text and client it holds raw pointers to. Keep it last.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ActionStore> m_actions;
    std::unique_ptr<ClinicianProfileStore> m_profile;
    test::FakeAnalysisModel m_analysis;
    std::unique_ptr<CloudBoundText> m_cloudText;
    std::unique_ptr<ChatClient> m_client;
    std::unique_ptr<test::BedrockProxy> m_proxy;
    // Read through lambdas each time a key is asked for, so a test can change or remove it after
    // init has built the client and the workflow.
    std::optional<QString> m_key;
    QList<std::pair<DetectedIntent, std::optional<QString>>> m_searches;
    std::unique_ptr<DocumentWorkflow> m_workflow;

    // Replaces the proxy and points the endpoint setting at the new one. Call it before
    // generateDocument. The client is built in init before this setting is written, so the tests
    // rely on the address being looked up later than that.
    void answerWith(const QString& reply, int status = 200) {
        m_proxy = std::make_unique<test::BedrockProxy>(reply, status);
        QVERIFY(m_proxy->start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, m_proxy->base());
    }

    // Keeps only the workflow's own lines, by their opening words, so that events logged by other
    // parts of the session do not upset the exact comparisons. A new wording for an ending must
    // start with one of these words to be seen.
    QStringList documentLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            if (event.message.startsWith(QStringLiteral("Document")) ||
                event.message.startsWith(QStringLiteral("Generated")))
                lines.append(event.message);
        return lines;
    }

    // Asks the session's task slot, not the spinner's intent id, so it tells whether work is still
    // going on.
    bool generating() const { return m_session->task(SessionStore::Workflow::generation).isRunning(); }

private Q_SLOTS:
    void init() {
        // A fresh file name for every test keeps one test's redaction switch, disabled action or
        // endpoint from leaking into the next.
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_actions = std::make_unique<ActionStore>(*m_settings);
        m_profile = std::make_unique<ClinicianProfileStore>(*m_settings);
        ClinicianProfile sender;
        sender.name = QStringLiteral("Ana Ruiz");
        sender.practiceName = QStringLiteral("Harbour Clinic");
        m_profile->setProfile(sender);
        // Puts the fake back to its defaults, as a previous test may have set its answer or made
        // it unavailable.
        m_analysis = test::FakeAnalysisModel();
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_analysis.model());
        m_key = QStringLiteral("br-key");
        m_client =
            std::make_unique<ChatClient>(ChatEndpoint::bedrock(*m_settings), [this](const QString&) { return m_key; });
        m_searches.clear();
        DocumentWorkflow::Dependencies deps;
        deps.session = m_session.get();
        deps.actions = m_actions.get();
        deps.profile = m_profile.get();
        deps.cloudText = m_cloudText.get();
        deps.client = m_client.get();
        // Answers for the one account name the workflow should ask for. Any other name gets no
        // key, so a wrong account would show up as a missing key.
        deps.secrets = [this](const QString& account) {
            return account == QLatin1String("bedrock-api-key") ? m_key : std::nullopt;
        };
        // Records the call and returns an empty task: these tests check only what is handed over,
        // not the search itself.
        deps.runEvidenceSearch = [this](const DetectedIntent& intent, const std::optional<QString>& query) {
            m_searches.append({intent, query});
            return Task();
        };
        m_workflow = std::make_unique<DocumentWorkflow>(std::move(deps));
        // The default reply has blank lines round it and an em dash inside, so that the referral
        // test can see both being tidied.
        answerWith(QStringLiteral("\n\nDear Dr \u2014 Smith,\nThanks.\n\n"));
    }

    void aReferralBecomesTheSelectedVersion() {
        const TranscriptVersion note = version(QStringLiteral("Palpitations."));
        // The note comes first and the generated versions after it. The request must carry the
        // note's body, so taking simply the latest version would fail here.
        m_session->setVersions({note, version(QStringLiteral("Earlier letter"), QStringLiteral("referral")),
                                version(QStringLiteral("Command result"), QStringLiteral("command"))});
        m_session->setTranscriptText(QStringLiteral("I'll refer Mr Lee to cardiology."));
        // The segment still being recognised belongs to the dictation: the request is expected to
        // hold both parts joined by one space, "...cardiology. Thanks".
        m_session->setPartialSegment(QStringLiteral("Thanks"));
        // One snippet is switched off, yet the request below is expected to contain both: the
        // enabled flag does not filter what a document gets.
        m_session->setContextCart(
            {snippet(QStringLiteral("Echo normal."), true), snippet(QStringLiteral("Holter."), false)});
        const DetectedIntent referral = intent(QStringLiteral("referral"), QStringLiteral("refer Mr Lee to cardiology"),
                                               QStringLiteral("Cardiology"));

        const Task task = m_workflow->generateDocument(referral);
        // Checked before the event loop has run, so the intent id and the task must be set inside
        // the call itself. That is what lets the interface show the spinner at once.
        QCOMPARE(m_session->generatingIntentId(), referral.id);
        QCOMPARE(m_session->task(SessionStore::Workflow::generation), task);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);

        // The expected text comes from DocumentRequest itself, whose layout has its own tests.
        // What is checked here is which note, dictation, snippets and profile the workflow feeds
        // into it.
        QCOMPARE(userMessage(*m_proxy),
                 DocumentRequest::make(referral, *m_actions->enabledAction(QStringLiteral("referral")), note.body,
                                       QStringLiteral("I'll refer Mr Lee to cardiology. Thanks"),
                                       {QStringLiteral("Echo normal."), QStringLiteral("Holter.")},
                                       m_profile->profile())
                     .userMessage);
        QCOMPARE(requestBody(*m_proxy).value(QLatin1String("model")).toString(), QStringLiteral("claude-sonnet-4-6"));
        QCOMPARE(requestBody(*m_proxy).value(QLatin1String("temperature")).toDouble(), 0.2);
        QCOMPARE(m_session->versions().size(), 4);
        const TranscriptVersion added = m_session->versions().last();
        QCOMPARE(added.title, QStringLiteral("Referral: Cardiology"));
        // The newlines at both ends are cut and the dash becomes a hyphen. What is left is 8 + 1 +
        // 7 characters for the first line, 1 newline and 7 for "Thanks.", the 24 of the debug line
        // below.
        QCOMPARE(added.body, QStringLiteral("Dear Dr - Smith,\nThanks."));
        QCOMPARE(added.modelId, QStringLiteral("Bedrock AU \u00B7 claude-sonnet-4-6"));
        QCOMPARE(added.kind, QStringLiteral("referral"));
        QCOMPARE(m_session->selectedVersionId(), added.id);
        // Success takes the intent off the offered list; the failing endings below must leave it
        // there.
        QVERIFY(m_session->dismissedIntentIds().contains(referral.id));
        QVERIFY(!task.isRunning());
        // Counted as the proxy wrote it, em dash and all.
        QCOMPARE(documentLines(), QStringList{QStringLiteral("Generated Referral letter (24 chars)")});
    }

    void aFailedGenerationLeavesTheIntentOffered_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("cancel");
        // No value means that no error may be shown, which is the case for a stop: the user asked
        // for it.
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("line");
        QTest::newRow("proxy error") << QString() << 500 << std::optional(QStringLiteral("k")) << false
                                     << std::optional(ChatErrors::bedrock().httpStatus(500, {}).message)
                                     << QStringLiteral("Document generation failed: ");
        // A reply of white space counts as a failure even with status 200. The user sees the plain
        // sentence, while the debug line adds "(empty reply)" to give the cause.
        QTest::newRow("empty reply")
            << QStringLiteral(" \n ") << 200 << std::optional(QStringLiteral("k")) << false
            << std::optional(QStringLiteral("Couldn't write the referral letter."))
            << QStringLiteral("Document generation failed: Couldn't write the referral letter. (empty reply)");
        // The proxy would answer this one properly, so the failure can come only from the missing
        // key.
        QTest::newRow("no key") << QStringLiteral("Dear") << 200 << std::optional<QString>() << false
                                << std::optional(ChatErrors::bedrock().missingKey().message)
                                << QStringLiteral("Document generation failed: ");
        QTest::newRow("stopped") << QStringLiteral("Dear") << 200 << std::optional(QStringLiteral("k")) << true
                                 << std::optional<QString>() << QStringLiteral("Document generation stopped by user");
    }
    void aFailedGenerationLeavesTheIntentOffered() {
        QFETCH(QString, reply);
        QFETCH(int, status);
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, cancel);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, line);
        answerWith(reply, status);
        m_key = key;
        // Must be set before the generation starts, or the reply could arrive before the cancel
        // and the letter would be filed.
        m_proxy->setHeld(cancel);
        const DetectedIntent referral = intent(QStringLiteral("referral"), QStringLiteral("refer her"));

        const Task task = m_workflow->generateDocument(referral);
        if (cancel) {
            // Waits until the request has reached the proxy, so the cancel hits a generation in
            // flight and not one still being prepared.
            QTRY_COMPARE(m_proxy->requestCount(), 1);
            m_session->cancelTask(SessionStore::Workflow::generation);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        m_proxy->setHeld(false);
        QVERIFY(!task.isRunning());
        QVERIFY(m_session->versions().isEmpty());
        // The intent is not dismissed, so the clinician can ask for the letter again.
        QVERIFY(m_session->dismissedIntentIds().isEmpty());
        QCOMPARE(m_session->enhanceError(), error);
        // One ending writes one line. A second would mean that the same run was reported twice.
        QCOMPARE(documentLines().size(), 1);
        QVERIFY2(documentLines()[0].startsWith(line), qPrintable(documentLines()[0]));
    }

    // Five intents, of which the second has another kind and the fourth was declined. Asking for
    // the last one must gather the first, third and fifth, in the order they were detected and not
    // with the chosen one first.
    void aChecklistCoversEveryWillDoIntentOfItsAction() {
        const QList<DetectedIntent> intents{
            intent(QStringLiteral("followUp"), QStringLiteral("chase the TSH.")),
            intent(QStringLiteral("referral"), QStringLiteral("refer her")),
            intent(QStringLiteral("followUp"), QStringLiteral("review in six weeks \u2014 sooner if worse")),
            intent(QStringLiteral("followUp"), QStringLiteral("repeat the scan"), std::nullopt, IntentStatus::declined),
            intent(QStringLiteral("followUp"), QStringLiteral("call her")),
        };
        m_session->setDetectedIntents(intents);

        // The empty task shows that the checklist is built inside the call, with no generation to
        // wait for. That is why the results can be read straight away.
        QVERIFY(m_workflow->generateDocument(intents[4]).isEmpty());
        QCOMPARE(m_proxy->requestCount(), 0);
        QCOMPARE(m_session->versions().size(), 1);
        const TranscriptVersion added = m_session->versions().first();
        QCOMPARE(added.title, QStringLiteral("Follow-ups"));
        // Each item is tidied: the first letter is raised, a closing full stop dropped and an em
        // dash turned into a hyphen, so "chase the TSH." becomes "Chase the TSH".
        QCOMPARE(added.body, QStringLiteral("Follow-ups\n\n- [ ] Chase the TSH\n- [ ] Review in six weeks - sooner if "
                                            "worse\n- [ ] Call her"));
        // No model wrote this text, so none is named on the version.
        QCOMPARE(added.modelId, std::nullopt);
        QCOMPARE(added.kind, QStringLiteral("followUp"));
        QCOMPARE(m_session->selectedVersionId(), added.id);
        // Every intent the list covers is dismissed, not only the one that was chosen; otherwise
        // the others would be offered again for the same checklist.
        QCOMPARE(m_session->dismissedIntentIds(), (QSet<QUuid>{intents[0].id, intents[2].id, intents[4].id}));
    }

    void onlyAnEnabledActionActs() {
        ActionDefinition referral = *m_actions->enabledAction(QStringLiteral("referral"));
        // Turned off in the store, so "referral" is a known kind that may not act. The other two
        // kinds in the loop have no action under that exact name.
        referral.enabled = false;
        m_actions->update(referral);
        for (const QString& kind : {QStringLiteral("referral"), QStringLiteral("other"), QStringLiteral("Referral")})
            QVERIFY(m_workflow->generateDocument(intent(kind, QStringLiteral("refer her"))).isEmpty());
        // A request sent by mistake would arrive through the event loop, so a count taken at once
        // would prove nothing.
        QTest::qWait(50);
        QCOMPARE(m_proxy->requestCount(), 0);
        QVERIFY(m_session->versions().isEmpty());
        QCOMPARE(m_session->generatingIntentId(), std::nullopt);
        // Not even a debug line is written: the call returns before it changes anything in the
        // session.
        QVERIFY(m_session->debugEvents().isEmpty());
    }

    void aSearchGoesToTheEvidenceSearch() {
        const DetectedIntent review = intent(QStringLiteral("literatureReview"), QStringLiteral("look up the evidence"),
                                             QStringLiteral("Does metformin reduce cancer risk?"));
        m_workflow->generateDocument(review);
        QCOMPARE(m_searches.size(), 1);
        QCOMPARE(m_searches[0].first, review);
        // The workflow passes the intent, target included, and leaves the separate query unset.
        QCOMPARE(m_searches[0].second, std::nullopt);
        QCOMPARE(m_proxy->requestCount(), 0);
    }

    // A second chip neither starts a second letter for an intent already being written nor loses the first:
    // asking again brings it back, and a run clears the spinner only when it is its own.
    void eachIntentHasOneGeneration() {
        // Holding the replies keeps both letters in flight for as long as the test needs to switch
        // between them.
        m_proxy->setHeld(true);
        const DetectedIntent cardiology =
            intent(QStringLiteral("referral"), QStringLiteral("refer to cardiology"), QStringLiteral("Cardiology"));
        const DetectedIntent renal =
            intent(QStringLiteral("referral"), QStringLiteral("refer to renal"), QStringLiteral("Renal"));

        const Task first = m_workflow->generateDocument(cardiology);
        const Task second = m_workflow->generateDocument(renal);
        QTRY_COMPARE(m_proxy->requestCount(), 2);
        // The spinner follows the latest request, although the first letter is still being
        // written.
        QCOMPARE(m_session->generatingIntentId(), renal.id);
        // Asking again for an intent in flight returns the same task and moves the spinner and the
        // session's task slot back to it, without a new request.
        QCOMPARE(m_workflow->generateDocument(cardiology), first);
        QCOMPARE(m_session->generatingIntentId(), cardiology.id);
        QCOMPARE(m_session->task(SessionStore::Workflow::generation), first);

        // Moves the spinner to the renal letter again, so that the cancelled cardiology run ends
        // while it is not the one shown. If it cleared the id without checking, the next
        // comparison would fail.
        m_workflow->generateDocument(renal);
        first.cancel();
        QTRY_VERIFY(!first.isRunning());
        QCOMPARE(m_session->generatingIntentId(), renal.id);
        m_proxy->setHeld(false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        // Four calls for two intents made two requests. Only the renal letter is filed, as the
        // other was cancelled.
        QCOMPARE(m_proxy->requestCount(), 2);
        QCOMPARE(m_session->versions().size(), 1);
        QCOMPARE(m_session->versions()[0].title, QStringLiteral("Referral: Renal"));
        QVERIFY(!second.isRunning());
    }

    void withRedactionNoIdentifierReachesTheProxy() {
        m_settings->setValue(SettingsKeys::redactPII, true);
        // Reports only the names found in the chunk it is given. Between them they cover each
        // source of text: the dictation, note and evidence, the snippet, and the sender's name
        // that init puts in the profile.
        m_analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
            QList<test::ModelSpan> names;
            for (const QString& name :
                 {QStringLiteral("Sam Smith"), QStringLiteral("Ana Ruiz"), QStringLiteral("Joe Bloggs")})
                if (chunk.contains(name))
                    names.append({QStringLiteral("personName"), name, {}});
            return test::analysisJson(names);
        });
        // The reply uses placeholders as a model would. Which number belongs to which name is left
        // open; the test asks only that all three names come back.
        answerWith(QStringLiteral("Re [PERSON_1], seen with [PERSON_2].\n[PERSON_3]"));
        m_session->setTranscriptText(QStringLiteral("I'll refer Sam Smith to cardiology."));
        m_session->setVersions({version(QStringLiteral("Sam Smith, palpitations."))});
        m_session->setContextCart({snippet(QStringLiteral("Letter from Joe Bloggs."), true)});

        m_workflow->generateDocument(
            intent(QStringLiteral("referral"), QStringLiteral("refer Sam Smith to cardiology")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        QCOMPARE(m_proxy->requestCount(), 1);
        for (const char* name : {"Sam Smith", "Ana Ruiz", "Joe Bloggs"})
            QVERIFY2(!m_proxy->body().contains(name), name);
        QCOMPARE(m_session->enhanceError(), std::nullopt);
        QCOMPARE(m_session->versions().size(), 2);
        const QString body = m_session->versions().last().body;
        for (const QString& name :
             {QStringLiteral("Sam Smith"), QStringLiteral("Ana Ruiz"), QStringLiteral("Joe Bloggs")})
            QVERIFY2(body.contains(name), qPrintable(body));
        // A placeholder left in the filed letter would be unreadable to the clinician, who never
        // sees the numbering.
        QVERIFY(!body.contains(QStringLiteral("[PERSON_")));
    }

    // Putting the names back and looking for leftovers read the whole letter: while every thread of the pool is
    // taken the letter does not come, though its reply is in; a stop meanwhile drops it.
    void theReplyIsRestoredOnAWorker_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("filed") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    void theReplyIsRestoredOnAWorker() {
        QFETCH(bool, stopped);
        m_settings->setValue(SettingsKeys::redactPII, true);
        m_analysis.setAnswer([](const QString&, int) -> GenerationResult {
            return test::analysisJson({{QStringLiteral("personName"), QStringLiteral("Sam Smith"), {}}});
        });
        answerWith(QStringLiteral("Re [PERSON_1]."));
        m_proxy->setHeld(true);
        m_session->setTranscriptText(QStringLiteral("I'll refer Sam Smith to cardiology."));
        const Task task = m_workflow->generateDocument(
            intent(QStringLiteral("referral"), QStringLiteral("refer Sam Smith to cardiology")));
        // The pool is taken only once the request is out, so that just the way back is held up and
        // not the redaction before sending.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->requestCount(), 1, 10'000);

        test::HeldPool pool;
        m_proxy->setHeld(false);
        // The proxy has answered by now, so if no letter is there it is the restoring that is
        // waiting and not the network.
        QTRY_COMPARE(m_proxy->answerCount(), 1);
        QTest::qWait(300); // time for the reply to reach this thread, where it must wait
        // The task must count as running until the text is restored, or the letter would seem
        // finished while nothing has been filed.
        QVERIFY(generating());
        QVERIFY(m_session->versions().isEmpty());
        if (stopped)
            task.cancel();
        // Lets the waiting work run. In the stopped case it runs after the cancel, so its result
        // must be thrown away when it arrives.
        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        if (stopped) {
            QVERIFY(m_session->versions().isEmpty());
            // The stop is reported as a stop, even though the complete reply had already come in.
            QCOMPARE(documentLines(), QStringList{QStringLiteral("Document generation stopped by user")});
        } else {
            QCOMPARE(m_session->versions().size(), 1);
            QCOMPARE(m_session->versions().last().body, QStringLiteral("Re Sam Smith."));
        }
    }

    void anOnDeviceSessionSendsNothingUntilTheClinicianConfirms_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("confirmed") << int(CloudConsent::Answer::send) << 1;
        QTest::newRow("confirmed with redaction") << int(CloudConsent::Answer::turnOnRedactionAndSend) << 1;
        QTest::newRow("declined") << int(CloudConsent::Answer::decline) << 0;
    }

    void anOnDeviceSessionSendsNothingUntilTheClinicianConfirms() {
        QFETCH(int, answer);
        QFETCH(int, requests);
        // Choosing the local model makes this an on-device session, which is what brings up the
        // question before anything goes to the cloud.
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
        CloudConsent consent(*m_session, *m_settings);
        QList<CloudConsent::Question> asked;
        std::function<void(CloudConsent::Answer)> reply;
        // Stands in for the dialog: it stores the question and the callback and returns without
        // answering, so the test can look at the state while the question is open.
        consent.setSheet(
            [&](const CloudConsent::Question& question, std::function<void(CloudConsent::Answer)> answered) {
                asked.append(question);
                reply = std::move(answered);
            });
        // The gate refers to the local consent object, so no document may still be waiting on it
        // when this function returns.
        m_cloudText->setConsentGate([&consent](const CloudDestination& destination, QObject* context,
                                               const CancelToken& token, std::function<void(bool)> allowed) {
            consent.ask(destination, context, token, std::move(allowed));
        });
        m_analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
            return test::analysisJson({{QStringLiteral("personName"), chunk.contains("Mr Lee") ? "Mr Lee" : "", {}}});
        });
        m_session->setTranscriptText(QStringLiteral("I'll refer Mr Lee to cardiology."));
        m_session->setVersions({version(QStringLiteral("Palpitations."))});
        const DetectedIntent referral =
            intent(QStringLiteral("referral"), QStringLiteral("refer Mr Lee to cardiology"));

        m_workflow->generateDocument(referral);
        QTRY_COMPARE(asked.size(), 1);
        QTest::qWait(100); // a request sent beside the question would have reached the loopback proxy
        QCOMPARE(m_proxy->requestCount(), 0);
        const CloudConsent::Question& question = asked.first();
        QCOMPARE(question.destination.service, CloudService::bedrockProxy);
        // The question lists only what this document would send. There are no snippets in the
        // session, so none are mentioned.
        QCOMPARE(question.destination.contents,
                 (QList<SentContent>{SentContent::dictation, SentContent::note, SentContent::letterhead}));
        QVERIFY(!question.redactionOn);
        QVERIFY2(question.explanation().contains(QStringLiteral("to the Bedrock proxy (AWS Bedrock AU)")),
                 qPrintable(question.explanation()));

        // Answering lets the waiting generation go on or end; the test does not call
        // generateDocument again.
        reply(CloudConsent::Answer(answer));
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        QCOMPARE(m_proxy->requestCount(), requests);
        if (requests == 0) {
            // The one version is the note set above. A refusal files nothing and keeps the intent
            // on offer.
            QVERIFY(m_session->versions().size() == 1);
            QVERIFY(m_session->dismissedIntentIds().isEmpty());
            QCOMPARE(m_session->enhanceError(),
                     QStringLiteral("Couldn't write the referral letter. Nothing was sent to the Bedrock proxy (AWS "
                                    "Bedrock AU): sending was not confirmed, so the session stayed on this computer."));
            return;
        }
        const bool redacted = CloudConsent::Answer(answer) == CloudConsent::Answer::turnOnRedactionAndSend;
        // The answer with redaction changes the setting itself and not just this one request, and
        // it takes effect already for the document that was waiting: the patient's name is missing
        // from the body.
        QCOMPARE(m_settings->value(SettingsKeys::redactPII), redacted);
        QCOMPARE(m_proxy->body().contains("Mr Lee"), !redacted);
        // Once per session: the next document goes without a question, and a new session asks again.
        m_workflow->generateDocument(
            intent(QStringLiteral("referral"), QStringLiteral("refer her"), QStringLiteral("Renal")));
        QTRY_COMPARE(m_proxy->requestCount(), 2);
        QCOMPARE(asked.size(), 1);
        QTRY_VERIFY(!m_session->generatingIntentId());
        // The reset forgets the consent, so the third document must stop at a new question while
        // the request count stays at 2.
        QVERIFY(m_session->resetSession());
        m_session->setTranscriptText(QStringLiteral("I'll refer her."));
        m_workflow->generateDocument(intent(QStringLiteral("referral"), QStringLiteral("refer her")));
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(m_proxy->requestCount(), 2);
        // Ends the waiting run, so that nothing is left holding on to the local consent object.
        reply(CloudConsent::Answer::decline);
        QTRY_VERIFY(!m_session->generatingIntentId());
    }

    // Without the on-device check nothing is sent; the clinician may send that one document with the fixed
    // patterns alone, until an enhance takes the refusal banner over.
    void aRefusedDocumentMaySendOnceWithPatternsOnly() {
        m_settings->setValue(SettingsKeys::redactPII, true);
        // With redaction on and the model unavailable, names cannot be looked for, so the document
        // is refused before a request is made.
        m_analysis.setAvailable(false);
        m_session->setTranscriptText(QStringLiteral("I'll refer her to cardiology. Call 0412 345 678."));
        const DetectedIntent referral = intent(QStringLiteral("referral"), QStringLiteral("refer her to cardiology"));

        m_workflow->generateDocument(referral);
        QTRY_VERIFY(!m_session->generatingIntentId());
        QCOMPARE(m_proxy->requestCount(), 0);
        QVERIFY(m_session->enhanceError() && CloudBoundText::isNotSentMessage(*m_session->enhanceError()));

        // Clearing the error must not lose the refused document: the workflow remembers it apart
        // from the message shown.
        m_session->setEnhanceError(std::nullopt);
        QVERIFY(m_workflow->sendRefusedWithPatternOnly());
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->generatingIntentId(), 10'000);
        QCOMPARE(m_proxy->requestCount(), 1);
        // The phone number is caught by the fixed patterns, which need no model.
        QVERIFY(!m_proxy->body().contains("0412 345 678"));
        QCOMPARE(m_session->versions().size(), 1);
        // The permission is used up by the one sending, so a second call has nothing to send and
        // returns false.
        QVERIFY(!m_workflow->sendRefusedWithPatternOnly());

        // The same intent is refused afresh, with the count still at 1: the earlier permission
        // does not carry over to a new request.
        m_workflow->generateDocument(referral);
        QTRY_VERIFY(!m_session->generatingIntentId());
        QCOMPARE(m_proxy->requestCount(), 1);
        // A running enhance withdraws the offer, although the refusal just above would otherwise
        // have allowed one more sending.
        m_session->setIsEnhancing(true);
        QVERIFY(!m_workflow->sendRefusedWithPatternOnly());
    }
};

// Needs no display, but still sets up a core application, whose event loop the proxy, the client
// and the waiting macros depend on.
QTEST_GUILESS_MAIN(TestDocumentWorkflow)
#include "TestDocumentWorkflow.moc"
