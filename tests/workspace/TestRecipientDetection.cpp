// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentDetector.h"
#include "actions/RecipientPrompt.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "enhance/CloudBoundText.h"
#include "evidence/ContextCart.h"
#include "medication/TaggerModel.h"
#include "records/SpanCategory.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/HeldPool.h"
#include "workspace/RecipientDetection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// The names here tie the tests together: Dr Wu shares the surname of the profile set in init(),
// while Mary Smith and J Jones are the names the identifier check is told to find.
const QString letterText = u"City Heart Clinic\n\nDear Dr Wu,\n\nRE: Mrs Mary Smith\n\nThank you for seeing Mary.\n\n"
                           u"Kind regards,\n\nDr J Jones\nCardiologist\n\nCC: Dr A. Other"_s;

// The role says gp although the letter is signed by a cardiologist; the local model test expects
// the session to end up with specialist.
const QString referrerReply = uR"({"found": true, "name": "Dr J Jones", "role": "gp", "practice": "City Heart Clinic",
    "evidence": "Dr J Jones", "patient_name": "Mrs Mary Smith", "cc": ["Dr A. Other"]})"_s;
// No referrer but still a patient, which drives the cases where only part of the session may
// change.
const QString patientOnlyReply = uR"({"found": false, "patient_name": "Mrs Mary Smith"})"_s;

/// The local model, answering each request when the test says; requests never share an answer.
class ScriptedLocalModel final : public TaggerModel {
public:
    // One parked request. An empty done means it has been answered or cancelled.
    struct Pending {
        Request request;
        CancelToken token;
        std::function<void(Result<QString>)> done;
    };

    // Parks the request instead of answering it. Either answer() or a cancelled token later takes
    // the callback out with std::exchange, so whichever comes first ends the request and the other
    // finds nothing to call.
    void respond(const Request& request, const CancelToken& token, std::function<void(Result<QString>)> done) override {
        // Shared between the list and the cancel handler, so that both see the same done being
        // emptied.
        auto pending = std::make_shared<Pending>(Pending{request, token, std::move(done)});
        requests.append(pending);
        token.onCancel(&m_context, [pending] {
            if (auto done = std::exchange(pending->done, nullptr))
                done(Error::cancelled());
        });
    }
    // Calls the callback directly, before returning, so tests can check the session on the next
    // line. On a request that was already cancelled it does nothing.
    void answer(int index, Result<QString> reply) {
        if (auto done = std::exchange(requests.at(index)->done, nullptr))
            done(std::move(reply));
    }

    // Kept in order of arrival and not removed when finished, so index 0 remains the first run and
    // a test can still report progress from a run that was superseded.
    QList<std::shared_ptr<Pending>> requests;

private:
    QObject m_context;
};

/// The on-device identifier check, finding each of `names` where it stands in a chunk.
OnDeviceAnalysisPass::Model namesModel(const QStringList& names, bool available) {
    OnDeviceAnalysisPass::Model model;
    model.isAvailable = [available] { return available; };
    model.respond = [names](const QString& chunk, QObject* context, const CancelToken&,
                            LanguageModelSession::Done done) {
        QJsonArray spans;
        // A name gives one span however often it occurs in the chunk. A chunk without names still
        // gets a well-formed reply with an empty list.
        for (const QString& name : names) {
            if (chunk.contains(name))
                spans.append(
                    QJsonObject{{"type", rawValue(SpanCategory::personName)}, {"text", name}, {"replacement", ""}});
        }
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"piiSpans", spans}, {"drugSpans", QJsonArray()}})
                                  .toJson(QJsonDocument::Compact));
        postTo(context, [json, done] { done(GenerationResult(json)); });
    };
    return model;
}

} // namespace

// Runs RecipientDetection on one sample letter and reads the outcome from the SessionStore:
// recipient, status, patient, copy list, progress line and debug messages. With m_onDisk true the
// request goes to ScriptedLocalModel, which the test answers by hand; with it false and Bedrock
// selected, it goes over HTTP to a BedrockProxy set as the endpoint. Local answers arrive within
// the call, while cancelled and cloud runs end later, so those tests have to wait.
class TestRecipientDetection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<CloudBoundText> m_cloudText;
    // A plain pointer to the model that m_ownLocal owns, valid until init() replaces it.
    ScriptedLocalModel* m_local = nullptr;
    std::unique_ptr<ScriptedLocalModel> m_ownLocal;
    // Declared after the objects whose raw pointers it is given, so it is destroyed before them.
    std::unique_ptr<RecipientDetection> m_detection;
    // Read through a lambda when the detection asks for it, so a test may change it after
    // makeDetection().
    ClinicianProfile m_profile;
    bool m_onDisk = true;
    QStringList m_printed;

    // Builds the detection with an identifier check that knows two names. Passing false makes that
    // check report itself unavailable; a test that needs this calls the function again, replacing
    // what init() built.
    void makeDetection(bool onDeviceCheckAvailable = true) {
        m_cloudText = std::make_unique<CloudBoundText>(
            *m_settings, namesModel({u"Mary Smith"_s, u"J Jones"_s}, onDeviceCheckAvailable));
        m_detection = std::make_unique<RecipientDetection>(RecipientDetection::Dependencies{
            m_session.get(), [this] { return m_profile; }, m_cloudText.get(), m_settings.get(),
            [](const QString& account) -> std::optional<QString> {
                // Only the Bedrock account has a key. The same value is expected back in the
                // proxy's authorization header.
                return account == QLatin1String("bedrock-api-key") ? std::optional(u"br-key"_s) : std::nullopt;
            },
            m_local});
    }

    // Tests mostly compare this whole list, which proves that a run wrote its one line and nothing
    // else.
    QStringList log() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            lines.append(event.message);
        return lines;
    }

    // Runs the event loop until the detecting flag drops, for at most ten seconds. It returns true
    // at once if no run is active, so it belongs after start().
    bool waitUntilDone() {
        return QTest::qWaitFor([this] { return !m_session->isDetectingRecipient(); }, 10000);
    }

private Q_SLOTS:
    void init() {
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        // The probe reads m_onDisk each time it is asked, so a test can take the model away after
        // init().
        m_session->setUtilityModelProbe([this] { return m_onDisk; });
        // Bedrock is selected, yet with the model on disk the detection still reads locally. Cloud
        // tests therefore set m_onDisk to false, and the next line undoes that for the following
        // test.
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        m_onDisk = true;
        m_ownLocal = std::make_unique<ScriptedLocalModel>();
        m_local = m_ownLocal.get();
        m_profile = {};
        m_profile.name = u"Sam Wu"_s;
        m_profile.practiceName = u"Harbour Cardiology"_s;
        m_printed.clear();
        log::setPrintSinkForTesting([this](const QString& line) { m_printed.append(line); });
        // Comes last because it hands on pointers to the session, settings and local model made
        // above.
        makeDetection();
    }

    // The print sink captures this test object, so it is removed after each test. The detection
    // goes too, before the next init() replaces the session, settings and model it points to.
    void cleanup() {
        log::setPrintSinkForTesting({});
        m_detection.reset();
    }

    void skipsWithoutAskingAnyModel_data() {
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("line");
        // Everything else is in place for a run here, so the blank name alone causes the skip.
        QTest::newRow("profile name of spaces")
            << u"   "_s << int(EnhanceProviderID::bedrock) << true
            << u"Recipient detection skipped: set your profile (Settings \u25B8 Profile)"_s;
        // With the on-device back end chosen there is no fallback to another one. The text in
        // brackets is the wording of planDescription().
        QTest::newRow("on-device back end without the model")
            << u"Sam Wu"_s << int(EnhanceProviderID::localModel) << false
            << u"Recipient detection skipped (offerModelDownload)"_s;
    }
    void skipsWithoutAskingAnyModel() {
        QFETCH(QString, profileName);
        QFETCH(int, provider);
        QFETCH(bool, onDisk);
        QFETCH(QString, line);
        m_profile.name = profileName;
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID(provider));
        m_onDisk = onDisk;
        // A skipped start returns an empty task and has already logged its reason, so no waiting
        // is needed.
        QVERIFY(m_detection->start(letterText).isEmpty());
        QCOMPARE(log(), QStringList{line});
        QVERIFY(m_local->requests.isEmpty());
        QVERIFY(!m_session->isDetectingRecipient());
    }

    void everyPlanHasItsOwnDescription() {
        using Plan = IntentDetector::Plan;
        // Only this plan carries a reason, which is appended to its description; the others have a
        // fixed text.
        QCOMPARE(RecipientDetection::planDescription(Plan::unavailable(u"no back end"_s)),
                 u"unavailable: no back end"_s);
        QCOMPARE(RecipientDetection::planDescription(Plan::offerModelDownload()), u"offerModelDownload"_s);
        QCOMPARE(RecipientDetection::planDescription(Plan::onDevice()), u"onDevice"_s);
        QCOMPARE(RecipientDetection::planDescription(Plan::cloud()), u"cloud"_s);
    }

    void localModelReadsOnlyTheExcerptAndProposesTheReferrer() {
        // Filler far beyond the limit checked below: the request must stay under 7000 characters
        // and still begin with the whole letter, so the cut falls in the filler.
        const QString longLetter = letterText + u"\n\n"_s + QString(20000, u'x');
        const Task task = m_detection->start(longLetter);
        QVERIFY(task.isRunning());
        // The session holds the very task that start() returned.
        QCOMPARE(m_session->task(SessionStore::Workflow::recipient), task);
        QVERIFY(m_session->isDetectingRecipient());
        QCOMPARE(m_local->requests.size(), 1);
        const TaggerModel::Request& request = m_local->requests[0]->request;
        QCOMPARE(request.instructions, RecipientPrompt::prompt(m_profile));
        QCOMPARE(request.temperature, 0.0);
        QVERIFY(request.userTurn.size() < 7000);
        QVERIFY(request.userTurn.startsWith(letterText));

        // The callback runs inside this call, so the flag, the task and the results can be checked
        // straight away.
        m_local->answer(0, referrerReply);
        QVERIFY(!m_session->isDetectingRecipient());
        QVERIFY(!task.isRunning());
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::proposed);
        QCOMPARE(m_session->recipient()->name, u"Dr J Jones"_s);
        // The reply said gp; the letter's signature says Cardiologist.
        QCOMPARE(m_session->recipient()->role, CorrespondenceRecipient::Role::specialist);
        QCOMPARE(m_session->patient()->name, u"Mrs Mary Smith"_s);
        QCOMPARE(m_session->ccList(), QStringList{u"Dr A. Other"_s});
        const QString detected = u"Correspondence detected: referrer=Dr J Jones, patient=Mrs Mary Smith, cc=1"_s;
        // The session's own log may carry the names, but the lines sent to the print sink must
        // not, which the loop below checks. std::as_const keeps the loop from detaching the list.
        QCOMPARE(log(), QStringList{detected});
        for (const QString& line : std::as_const(m_printed))
            QVERIFY2(!line.contains(u"Jones"_s) && !line.contains(u"Mary"_s), qPrintable(line));
    }

    // For the failing row the reply column holds the error message instead of model output.
    void outcomesOfTheModelCall_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("failure") << true << u"The local model could not be loaded."_s
                                 << u"Recipient detection failed: The local model could not be loaded."_s;
        // A negative answer wrapped in prose and a code fence ends with the same message as broken
        // JSON in the next row; neither counts as a failure.
        QTest::newRow("nothing found") << false << uR"(Sorry, ```{"found": false}```)"_s
                                       << u"Correspondence detection: nothing found in document"_s;
        QTest::newRow("unreadable") << false << u"{not json}"_s
                                    << u"Correspondence detection: nothing found in document"_s;
    }
    void outcomesOfTheModelCall() {
        QFETCH(bool, fails);
        QFETCH(QString, reply);
        QFETCH(QString, line);
        // Set beforehand to show that a run which finds nothing, or fails, leaves the earlier
        // patient alone.
        m_session->setPatient(PatientIdentity{u"Earlier Patient"_s, {}, {}, {}});
        m_detection->start(letterText);
        m_local->answer(0, fails ? Result<QString>(Error::failure(reply)) : Result<QString>(reply));
        QCOMPARE(log(), QStringList{line});
        QVERIFY(!m_session->isDetectingRecipient());
        QCOMPARE(m_session->patient()->name, u"Earlier Patient"_s);
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::none);
    }

    void clearingTheRecipientStopsTheRun() {
        const Task task = m_detection->start(letterText);
        m_session->clearRecipient();
        QVERIFY(task.isCancelled());
        // Clearing cancels the task at once, but the run reports its end only later through the
        // event loop, hence the wait before the flag is checked.
        QVERIFY(QTest::qWaitFor([this] { return log().contains(u"Recipient detection stopped"_s); }, 5000));
        QVERIFY(!m_session->isDetectingRecipient());
        QCOMPARE(m_session->recipient(), std::nullopt);
    }

    // Starting again cancels the first run, whose end arrives while the second is still waiting
    // for its model. That late end must not clear the detecting flag, or the second run would look
    // finished.
    void aNewerDocumentWins() {
        const Task first = m_detection->start(letterText);
        const Task second = m_detection->start(letterText);
        QVERIFY(first.isCancelled());
        QVERIFY(QTest::qWaitFor([this] { return log().contains(u"Recipient detection stopped"_s); }, 5000));
        // The first run's end leaves the second's flag alone.
        QVERIFY(m_session->isDetectingRecipient());
        // Index 1 is the second run's request; the first was emptied when it was cancelled.
        m_local->answer(1, referrerReply);
        QCOMPARE(m_session->recipient()->name, u"Dr J Jones"_s);
        QVERIFY(!m_session->isDetectingRecipient());
        QVERIFY(!second.isRunning());
    }

    void localReadingShowsItsProgressUntilItEnds() {
        const QString loading = u"Reading referral (on-device) \u00B7 Loading model\u2026"_s;
        m_detection->start(letterText);
        // The test plays the model's part here. The session's line is the model's text behind a
        // fixed "Reading referral (on-device)" prefix.
        m_local->requests[0]->request.progress(u"Loading model\u2026"_s);
        QCOMPARE(m_session->privacyPipelineStatus(), std::optional(loading));

        // A superseded run reports into the newer run's line no more.
        m_detection->start(letterText);
        m_local->requests[1]->request.progress(u"Loading model\u2026"_s);
        // Sent after the newer run's progress, so if the old run could still write, its
        // "Generating" would replace the expected line.
        m_local->requests[0]->request.progress(u"Generating\u2026"_s);
        QCOMPARE(m_session->privacyPipelineStatus(), std::optional(loading));

        // A reply without a referrer ends the run like any other, and the progress line goes with
        // it.
        m_local->answer(1, patientOnlyReply);
        QCOMPARE(m_session->privacyPipelineStatus(), std::nullopt);
    }

    // Three ways of leaving the current document behind; each has to stop the run and remove its
    // progress line.
    void everyResetClearsTheReferralLine_data() {
        QTest::addColumn<QString>("reset");
        QTest::newRow("context cart reset") << u"cart"_s;
        QTest::newRow("Clear") << u"clear"_s;
        QTest::newRow("restore") << u"restore"_s;
    }
    void everyResetClearsTheReferralLine() {
        QFETCH(QString, reset);
        m_detection->start(letterText);
        m_local->requests[0]->request.progress(u"Loading model\u2026"_s);
        // Makes sure there is a line to remove, as otherwise the check for none at the end would
        // prove nothing.
        QVERIFY(m_session->privacyPipelineStatus());
        if (reset == u"cart") {
            ContextCart(*m_session).resetContextCart();
        } else if (reset == u"clear") {
            QVERIFY(m_session->resetSession());
        } else {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QVERIFY(m_session->restoreHistoryItem(
                {QUuid::createUuid(), u"Next"_s, u"Next patient."_s, {}, now, now, {}, {}, {}}));
        }
        // The line is checked only after the cancelled run has ended, so anything that run does on
        // its way out is covered as well.
        QVERIFY(QTest::qWaitFor([this] { return log().contains(u"Recipient detection stopped"_s); }, 5000));
        QCOMPARE(m_session->privacyPipelineStatus(), std::nullopt);
        QVERIFY(!m_session->isDetectingRecipient());
    }

    // The counterpart of the reset test above: a cancelled run may remove its own progress line
    // but not one written since. The order matters, with the reset first, then the other line,
    // then the wait for the run's end.
    void aResetLeavesALineWrittenSinceByAnother() {
        m_detection->start(letterText);
        m_local->requests[0]->request.progress(u"Loading model\u2026"_s);
        ContextCart(*m_session).resetContextCart();
        // An enhance still running after the cart reset writes its own line before the cancelled run ends.
        const QString enhancing = u"Sending to Bedrock AU\u2026"_s;
        m_session->setPrivacyPipelineStatus(enhancing);
        QVERIFY(QTest::qWaitFor([this] { return log().contains(u"Recipient detection stopped"_s); }, 5000));
        QCOMPARE(m_session->privacyPipelineStatus(), std::optional(enhancing));
    }

    // A confirmed recipient and its patient belong together. A reply that names only a patient
    // must not put a different patient under the confirmed recipient, whereas a reply with a new
    // referrer replaces both and goes back to proposed.
    void aConfirmedRecipientKeepsItsPatient_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("patient");
        QTest::newRow("no referrer leaves the confirmed letter alone")
            << patientOnlyReply << u"Dr Lee"_s << int(RecipientStatus::confirmed) << u"Mr Confirmed Patient"_s;
        QTest::newRow("a new referrer is proposed in its place")
            << referrerReply << u"Dr J Jones"_s << int(RecipientStatus::proposed) << u"Mrs Mary Smith"_s;
    }
    void aConfirmedRecipientKeepsItsPatient() {
        QFETCH(QString, reply);
        QFETCH(QString, recipient);
        QFETCH(int, status);
        QFETCH(QString, patient);
        m_session->setRecipient(CorrespondenceRecipient{QUuid::createUuid(),
                                                        u"Dr Lee"_s,
                                                        CorrespondenceRecipient::Role::gp,
                                                        std::nullopt,
                                                        {},
                                                        CorrespondenceRecipient::Source::document});
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        m_session->setPatient(PatientIdentity{u"Mr Confirmed Patient"_s, {}, {}, {}});
        m_session->setCcList({u"Dr Kept"_s});
        m_detection->start(letterText);
        m_local->answer(0, reply);
        QCOMPARE(m_session->recipient()->name, recipient);
        QCOMPARE(int(m_session->recipientStatus()), status);
        QCOMPARE(m_session->patient()->name, patient);
    }

    // Differs from the confirmed case in the status alone: while the recipient is only proposed,
    // the new patient is taken and the recipient is kept. The copy list is replaced too, and as
    // the reply has none, "Dr Earlier" goes and the log says cc=0.
    void aProposalWithoutReferrerStillTakesThePatient() {
        m_session->setRecipient(CorrespondenceRecipient{QUuid::createUuid(),
                                                        u"Dr Lee"_s,
                                                        CorrespondenceRecipient::Role::gp,
                                                        std::nullopt,
                                                        {},
                                                        CorrespondenceRecipient::Source::document});
        m_session->setRecipientStatus(RecipientStatus::proposed);
        m_session->setCcList({u"Dr Earlier"_s});
        m_detection->start(letterText);
        m_local->answer(0, patientOnlyReply);
        QCOMPARE(m_session->recipient()->name, u"Dr Lee"_s);
        QCOMPARE(m_session->patient()->name, u"Mrs Mary Smith"_s);
        QCOMPARE(m_session->ccList(), QStringList());
        QCOMPARE(log(), QStringList{u"Correspondence detected: referrer=none, patient=Mrs Mary Smith, cc=0"_s});
    }

    // Follows the names out and back. Mary Smith and J Jones leave as placeholders, the proxy
    // answers with [PERSON_1] and [PERSON_2], and the session must hold the real names: "Dr
    // [PERSON_2]" becomes "Dr J Jones".
    void cloudRunWithRedactionSendsNoNameAndReadsTheRestoredReply() {
        m_onDisk = false;
        m_settings->setValue(SettingsKeys::redactPII, true);
        test::BedrockProxy proxy(uR"({"found": true, "name": "Dr [PERSON_2]", "role": "specialist",
            "evidence": "Dr [PERSON_2]", "patient_name": "Mrs [PERSON_1]", "cc": []})"_s);
        QVERIFY(proxy.start());
        // Set after the proxy has started and before the run, which has to find the address in the
        // settings.
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        m_detection->start(letterText);
        QVERIFY(waitUntilDone());
        QCOMPARE(proxy.requestCount(), 1);
        const QJsonObject body = QJsonDocument::fromJson(proxy.body()).object();
        QCOMPARE(body.value("model").toString(), u"claude-haiku-4-5"_s);
        // The default of -1 makes a missing temperature fail, since it would otherwise read as 0.
        QCOMPARE(body.value("temperature").toDouble(-1), 0.0);
        // The letter's text is taken from the second message of the request.
        const QString sent = body.value("messages").toArray().at(1).toObject().value("content").toString();
        QVERIFY2(!sent.contains(u"Mary Smith"_s) && !sent.contains(u"J Jones"_s), qPrintable(sent));
        QCOMPARE(proxy.authorization(), u"Bearer br-key"_s);
        QCOMPARE(m_session->recipient()->name, u"Dr J Jones"_s);
        QCOMPARE(m_session->patient()->name, u"Mrs Mary Smith"_s);
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::proposed);
    }

    // The reply is restored on a worker: while every thread of the pool is taken nothing is proposed, though the
    // reply is in; a run stopped meanwhile proposes nothing.
    void cloudReplyIsRestoredOnAWorker_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("proposed") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    void cloudReplyIsRestoredOnAWorker() {
        QFETCH(bool, stopped);
        m_onDisk = false;
        m_settings->setValue(SettingsKeys::redactPII, true);
        test::BedrockProxy proxy(uR"({"found": true, "name": "Dr [PERSON_2]", "role": "specialist",
            "evidence": "Dr [PERSON_2]", "patient_name": "Mrs [PERSON_1]", "cc": []})"_s);
        // While held, the proxy counts the request but keeps back its answer, which gives the test
        // time to occupy the pool.
        proxy.setHeld(true);
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        const Task task = m_detection->start(letterText);
        // The pool is taken only once the request is out, so that work done before sending cannot
        // be what gets stuck.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requestCount(), 1, 10'000);

        test::HeldPool pool;
        proxy.setHeld(false);
        QTRY_COMPARE(proxy.answerCount(), 1);
        QTest::qWait(300); // time for the reply to reach this thread, where it must wait
        // The reply has been sent, but the run still counts as active and has proposed nothing.
        QVERIFY(m_session->isDetectingRecipient());
        QCOMPARE(m_session->recipient(), std::nullopt);
        // Cancelled while the restoring still waits for a thread, so the result must be dropped
        // even though the reply arrived intact.
        if (stopped)
            task.cancel();
        pool.release();
        // A stopped run has to lower the detecting flag as well, so the same wait serves both
        // rows.
        QVERIFY(waitUntilDone());
        if (stopped) {
            QCOMPARE(m_session->recipient(), std::nullopt);
            QCOMPARE(m_session->patient(), std::nullopt);
        } else {
            QCOMPARE(m_session->recipient()->name, u"Dr J Jones"_s);
            QCOMPARE(m_session->patient()->name, u"Mrs Mary Smith"_s);
        }
    }

    void cloudRunSkipsWhenTheIdentifierCheckCannotRun() {
        m_onDisk = false;
        m_settings->setValue(SettingsKeys::redactPII, true);
        // Replaces the detection from init() with one whose identifier check is unavailable.
        makeDetection(false);
        // The proxy would give a usable answer, so the count of 0 below shows that the run ended
        // before anything was sent, rather than sending the letter with its names.
        test::BedrockProxy proxy(referrerReply);
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        m_detection->start(letterText);
        QVERIFY(waitUntilDone());
        QCOMPARE(proxy.requestCount(), 0);
        QCOMPARE(log(), QStringList{u"Recipient detection skipped (redaction on, on-device check unavailable)"_s});
        QCOMPARE(m_session->recipient(), std::nullopt);
    }

    void cloudFailureIsLogged() {
        m_onDisk = false;
        // Answers with status 500 and an empty body.
        test::BedrockProxy proxy(QString(), 500);
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        m_detection->start(letterText);
        QVERIFY(waitUntilDone());
        QCOMPARE(log().size(), 1);
        // Only the prefix is compared, as the rest is the error's own text.
        QVERIFY2(log().first().startsWith(u"Recipient detection failed: "_s), qPrintable(log().first()));
    }
};

// Creates the application object whose event loop the waits in these tests depend on.
QTEST_MAIN(TestRecipientDetection)
#include "TestRecipientDetection.moc"
