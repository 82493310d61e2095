// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/FidelityGuards.h"
#include "enhance/ScriptedEnhanceProvider.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/DeliveredEvents.h"
#include "support/EventCount.h"
#include "support/LoopbackServer.h"
#include "support/PromptPresetFixture.h"
#include "support/RecordingHistory.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <thread>
#include <time.h>

using namespace vantrel;

namespace {

using ScriptedProvider = test::ScriptedEnhanceProvider;

/// Smart edits as the test sets them: records what the run asks and answers from its fields.
class FakeSmartEditChain final : public SmartEditChain {
public:
    // Kept outside the chain because the run owns the chain and may release it before the test
    // looks; what was recorded here stays readable afterwards.
    struct Calls {
        QStringList appliedTo;
        QList<QList<QUuid>> recorded;
    };

    // Stores a reference, so the `Calls` object has to outlive the chain.
    explicit FakeSmartEditChain(Calls& calls) : m_calls(calls) {}

    // Answers from its own flag and not from `chain`, so a fake with no edits still counts as a
    // chain in scope unless the test sets `empty`. `receiptFollowsTheChain` depends on this
    // difference.
    bool isEmpty() const override { return empty; }
    QList<SmartEdit> edits() const override { return chain; }
    QStringList directiveNames() const override { return names; }
    QString withDirectives(const QString& prompt) const override { return prompt + section; }
    // Rules run in list order, each on the result of the one before, and replace every occurrence:
    // with BP to Blood pressure, "BP high - BP again." changes twice. The returned entries are the
    // ones the test set, whether or not a rule matched, so a receipt's content is chosen
    // separately from the text. The method can be const and still record, because `m_calls` is a
    // reference.
    SmartEditsApplied apply(const QString& text) const override {
        m_calls.appliedTo.append(text);
        SmartEditsApplied applied{text, entries};
        for (const auto& [from, to] : rules)
            applied.text.replace(from, to);
        return applied;
    }
    QList<QUuid> directiveEditIds() const override { return directiveIds; }
    // Adds one list per call, so the outer size counts the calls and an empty inner list still
    // shows that a call was made.
    void recordApplications(const QList<QUuid>& ids) override { m_calls.recorded.append(ids); }

    // Public fields, filled in after construction and before the chain is handed to the run. The
    // defaults describe a chain that is in scope but changes nothing.
    bool empty = false;
    QList<SmartEdit> chain;
    QStringList names;
    QString section;
    QList<std::pair<QString, QString>> rules;
    QList<SmartEditReceiptEntry> entries;
    QList<QUuid> directiveIds;
    std::shared_ptr<void> lifeline; ///< held while the chain lives: a run keeps its chain until it is released

private:
    Calls& m_calls;
};

/// Medication checks as the test sets them: one finding per call, naming the note it was given.
class FakeMedicationReview final : public MedicationReview {
public:
    // The note and the snippets of one check are appended together, so equal indexes in the two
    // lists belong to the same call. Dictations are added by the test's own hook, not by the fake.
    struct Calls {
        QStringList dictations;
        QStringList checkedNotes;
        QList<QStringList> checkedSnippets;
    };

    // The block may be empty: the check then still works, but there is no guidance to add to the
    // prompt.
    FakeMedicationReview(Calls& calls, QString block) : m_calls(calls), m_block(std::move(block)) {}

    QString guidanceBlock() const override { return m_block; }
    // The finding is the same whatever the note says, so tests can count findings and look at the
    // recorded arguments without depending on drug matching.
    QList<DrugMentionFinding> crossCheck(const QString& note, const QStringList& snippets) const override {
        m_calls.checkedNotes.append(note);
        m_calls.checkedSnippets.append(snippets);
        return {DrugMentionFinding{QStringLiteral("amoxicillin"), DrugMentionIssue::dropped,
                                   QStringLiteral("Dictated, not in the note.")}};
    }

private:
    Calls& m_calls;
    QString m_block;
};

// Sets the two fields that the receipt test needs, the id and the name; the others keep their
// defaults.
SmartEdit chainEdit(const QUuid& id, const QString& name) {
    SmartEdit edit;
    edit.id = id;
    edit.name = name;
    return edit;
}

// The reply claims to come from the cloud back end, so a test that runs another one overwrites
// `usedProviderId` before answering. The call time of 2 s is the provider's own measurement and is
// separate from what the test's clock shows.
EnhanceResponse reply(const QString& text, std::optional<double> callSeconds = 2.0) {
    EnhanceResponse response;
    response.enhancedText = text;
    response.modelLabel = QStringLiteral("Model X");
    response.usedProviderId = EnhanceProviderID::cloud;
    response.llmCallSeconds = callSeconds;
    return response;
}

/// Calls `onPartialText` with each text in turn on a thread of its own, as a local model's generation does.
void fromAnotherThread(const std::function<void(const QString&)>& onPartialText, const QStringList& texts) {
    // The join makes capturing by reference valid and also blocks the calling thread, so whatever
    // these calls post to it is still waiting when the function returns. Tests use that to look at
    // the state before and after delivery.
    std::thread([&] {
        for (const QString& text : texts)
            onPartialText(text);
    }).join();
}

/// The library's default preset "Clinical note", with the system prompt `body`.
PromptPreset clinicalNote(const QString& id, const QString& body) {
    // The title matters as well as the body: a successful run names its new version after it.
    PromptPreset note = test::preset(id, true);
    note.title = QStringLiteral("Clinical note");
    note.body = body;
    return note;
}

} // namespace

// Drives whole enhancement runs against a real session, prompt store, estimator and registry, with
// a scripted provider, a manual clock and a recording history around them. A test sets up the
// session, calls `start`, inspects the captured request, answers it by hand and then reads the
// result from the session. The later tests put the Bedrock provider in the registry and let it
// talk to a loopback server, so they wait on the event loop instead of answering. Optional
// features reach the run through `m_neighbours`.
class TestEnhanceRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Session, prompts, estimator and cloud text are built on this object, so it is declared
    // before them: members are destroyed in reverse order and it goes last of these.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<CloudBoundText> m_cloudText; ///< with no on-device model
    // Time moves only when a test moves it. `init` doesn't rewind the clock, so tests check
    // durations rather than absolute times, and the one that jumps to a given date puts the old
    // time back.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<SessionStore> m_session;
    // One object serves the whole class, so `init` has to clear its items or counts would carry
    // over from the test before.
    test::RecordingHistory m_history;
    std::unique_ptr<PromptStore> m_prompts;
    std::unique_ptr<EnhanceEstimator> m_estimator;
    // Not owned: it points into `m_registry` and is replaced by each `makeRun`. Fetch it again
    // after such a call instead of keeping an older copy.
    ScriptedProvider* m_cloud = nullptr;
    std::unique_ptr<EnhanceProviderRegistry> m_registry;
    std::unique_ptr<EnhanceRun> m_run;
    // Lines that reached the print sink, as opposed to the session's in-app log read by
    // `debugLines`. Tests compare the two to show that sensitive text stays out of the printed
    // log.
    QStringList m_printed;

    // Messages in the order they were logged, so `last()` is the newest. The list is a copy taken
    // at the call; call again after a further step.
    QStringList debugLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            lines.append(event.message);
        return lines;
    }

    // Hooks are handed over when the run is constructed, so a test fills these in first and then
    // calls `makeRun` to replace the run that `init` made without them.
    EnhanceRun::Neighbours m_neighbours;

    // Registers the scripted cloud provider in every case, so a test with another back end can
    // also prove that the cloud got nothing. The raw pointer is taken before the provider is moved
    // into the list. A null `extra` is left out, which is how a test describes a build that lacks
    // that back end.
    void makeRun(std::unique_ptr<EnhanceProvider> extra = nullptr) {
        auto cloud = std::make_unique<ScriptedProvider>(EnhanceProviderID::cloud);
        m_cloud = cloud.get();
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        providers.push_back(std::move(cloud));
        if (extra)
            providers.push_back(std::move(extra));
        m_registry = std::make_unique<EnhanceProviderRegistry>(std::move(providers));
        m_run = std::make_unique<EnhanceRun>(*m_session, *m_registry, *m_estimator, *m_prompts, m_neighbours, m_clock);
    }

private Q_SLOTS:
    void init() {
        // A fresh file per test: settings files are cached per path within the process.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, OnDeviceAnalysisPass::Model{});
        m_session = std::make_unique<SessionStore>(*m_settings, m_clock);
        m_session->setHistoryTarget(&m_history);
        m_history.items.clear();
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
        // The blanks around the text are deliberate: requests and replacement hooks are expected
        // to get the trimmed 20 characters.
        m_session->setTranscriptText(QStringLiteral("  Patient has a cough.  "));
        m_prompts = std::make_unique<PromptStore>(*m_settings, QStringList{});
        m_prompts->setItems({clinicalNote(QStringLiteral("note"), QStringLiteral("Write a note."))});
        m_estimator = std::make_unique<EnhanceEstimator>(*m_settings, nullptr);
        m_printed.clear();
        // Hooks from the test before captured its local variables, which no longer exist, so they
        // have to go before the next run is made.
        m_neighbours = {};
        log::setPrintSinkForTesting([this](const QString& line) { m_printed.append(line); });
        makeRun();
    }

    // The sink captures `this` and has to be removed before the object can go. The run was built
    // on the registry, so it is released first.
    void cleanup() {
        log::setPrintSinkForTesting({});
        m_run.reset();
        m_registry.reset();
    }

    void refusalsChangeOnlyTheStatus_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("unavailable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        // Recording is also on in this row, which fixes the order of the checks: a blank
        // transcript is reported ahead of a recording in progress.
        QTest::newRow("blank transcript")
            << QStringLiteral(" \n ") << true << QString() << QStringLiteral("No transcript to enhance")
            << QStringLiteral("Enhance aborted: transcript is empty");
        QTest::newRow("recording") << QStringLiteral("Text") << true << QString()
                                   << QStringLiteral("Stop recording before enhancing")
                                   << QStringLiteral("Enhance aborted: recording still in progress");
        QTest::newRow("back end unavailable")
            << QStringLiteral("Text") << false << QStringLiteral("Add an OpenRouter key in Settings")
            << QStringLiteral("Add an OpenRouter key in Settings")
            << QStringLiteral(
                   "Enhance aborted: Cloud (OpenRouter) unavailable \u2014 Add an OpenRouter key in Settings");
    }
    void refusalsChangeOnlyTheStatus() {
        QFETCH(QString, transcript);
        QFETCH(bool, recording);
        QFETCH(QString, unavailable);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        m_session->setTranscriptText(transcript);
        m_session->setIsRecording(recording);
        if (!unavailable.isEmpty())
            m_cloud->unavailable = unavailable;
        // A refusal is decided inside `start`, before anything asynchronous: the returned task is
        // already not running and the checks below need no event loop.
        const Task task = m_run->start();
        QVERIFY(!task.isRunning());
        QCOMPARE(m_session->enhancementStatus(), status);
        QCOMPARE(debugLines().last(), logLine);
        QVERIFY(!m_session->isEnhancing());
        // A refusal is told through the status alone; the error field is kept for runs that began
        // and failed.
        QVERIFY(!m_session->enhanceError());
        QVERIFY(m_cloud->requests.isEmpty());
    }

    void anOnDeviceChoiceNeverFallsBackToTheCloud_data() {
        QTest::addColumn<QString>("promptBackEnd"); // empty: the session's selection names it
        QTest::addColumn<bool>("providerPresent");
        QTest::addColumn<QString>("status");
        // The provider's reason is set without a full stop below, and the run closes the sentence
        // when it puts its own words in front.
        QTest::newRow("prompt names the system model, not downloaded")
            << QStringLiteral("apple-foundation") << true
            << QStringLiteral("The on-device model isn't available. The local model isn't downloaded yet.");
        QTest::newRow("prompt names the local model, not in this build")
            << QStringLiteral("mlx-local") << false
            << QStringLiteral(
                   "The on-device model isn't available. On-device LLM (local) is not available in this version.");
        QTest::newRow("selected system model, not in this build")
            << QString() << false
            << QStringLiteral(
                   "The on-device model isn't available. On-device (system model) is not available in this version.");
    }

    void anOnDeviceChoiceNeverFallsBackToTheCloud() {
        QFETCH(QString, promptBackEnd);
        QFETCH(bool, providerPresent);
        QFETCH(QString, status);
        // The empty string in the third row names no back end, so the system model is used there.
        const EnhanceProviderID onDevice =
            enhanceProviderFromRawValue(promptBackEnd).value_or(EnhanceProviderID::onDevice);
        std::unique_ptr<ScriptedProvider> local;
        ScriptedProvider* localProvider = nullptr;
        // An absent provider and one that is present but unavailable are separate cases: the first
        // has no reason of its own to give, so the run has to word it.
        if (providerPresent) {
            local = std::make_unique<ScriptedProvider>(onDevice);
            local->unavailable = QStringLiteral("The local model isn't downloaded yet");
            localProvider = local.get();
        }
        makeRun(std::move(local));
        PromptPreset note = clinicalNote(QStringLiteral("note"), QStringLiteral("Write a note."));
        // When the prompt names the back end, the session's selection stays on cloud from `init`.
        // Those rows therefore show that the prompt's choice wins and that its failure doesn't
        // lead back to the selected cloud.
        if (promptBackEnd.isEmpty())
            m_session->setSelectedEnhanceProviderId(onDevice);
        else
            note.providerId = promptBackEnd;
        m_prompts->setItems({note});

        const Task task = m_run->start();
        QVERIFY(!task.isRunning());
        QCOMPARE(m_session->enhancementStatus(), status);
        // The cloud provider is registered and available at this point, so a fallback would
        // succeed and be recorded here. The transcript must not leave the device when an on-device
        // model was chosen.
        QVERIFY(m_cloud->requests.isEmpty());
        QVERIFY(!localProvider || localProvider->requests.isEmpty());
        QVERIFY(!m_session->isEnhancing());
    }

    void aSecondStartWhileOneRunsStartsNothing_data() {
        QTest::addColumn<bool>("pendingTask"); // the slot holds a task that has not reached the run yet
        QTest::newRow("a run in progress") << false;
        QTest::newRow("a pending automatic run") << true;
    }
    void aSecondStartWhileOneRunsStartsNothing() {
        QFETCH(bool, pendingTask);
        // A bare task placed in the session's slot plays the pending automatic run. In the other
        // row `start` fills the slot itself, as the comparison with the session's task shows.
        const Task first = pendingTask ? Task::start() : m_run->start();
        if (pendingTask)
            m_session->setTask(SessionStore::Workflow::enhance, first);
        const Task second = m_run->start();
        QVERIFY(second == first);
        QCOMPARE(m_session->task(SessionStore::Workflow::enhance), first);
        // In the pending row the run hasn't sent a request yet, but the occupied slot alone is
        // enough to refuse the second start. Checking `isEnhancing` instead would miss that case.
        QCOMPARE(m_cloud->requests.size(), pendingTask ? 0 : 1);
        QCOMPARE(debugLines().last(), QStringLiteral("Enhance ignored: an enhance is already running"));
        if (pendingTask)
            return;
        // The refused start must leave the first run intact: it still takes its answer and adds
        // exactly one version.
        m_cloud->answer(reply(QStringLiteral("The note.")));
        QTRY_VERIFY(!m_session->isEnhancing());
        QCOMPARE(m_session->versions().size(), 1);
    }

    void requestCarriesTheAssembledPromptAndTheEnabledSnippets() {
        Snippet shown;
        shown.body = QStringLiteral(" Lab: Hb 120 ");
        Snippet hidden;
        hidden.body = QStringLiteral("Disabled reference");
        hidden.enabled = false;
        m_session->setContextCart({shown, hidden});
        // The body already carries dose and medication-name rules of its own. The check below
        // expects just the fidelity guard after it, joined by a newline, for a prompt from the
        // gallery.
        PromptPreset gallery =
            clinicalNote(QStringLiteral("g1"), QStringLiteral("Never 'correct' a dictated dose; never write a "
                                                              "medication name inferred from the clinical context."));
        gallery.source = QStringLiteral("gallery");
        gallery.allowsChunking = true;
        m_prompts->setItems({gallery});
        m_run->start();
        QCOMPARE(m_cloud->requests.size(), 1);
        const EnhanceRequest& request = m_cloud->requests.first();
        QCOMPARE(request.transcript, QStringLiteral("Patient has a cough."));
        QCOMPARE(request.systemPrompt, gallery.body + QStringLiteral("\n") + guards::fidelityGuard());
        // Disabled snippets are dropped, while the body of an enabled one goes out unchanged,
        // outer blanks included, unlike the transcript.
        QCOMPARE(request.contextSnippets, QStringList{shown.body});
        QCOMPARE(request.temperature, 0.3);
        QVERIFY(request.allowsChunking);
        QCOMPARE(request.modelId, m_session->selectedModelId());
        QCOMPARE(m_session->selectedPromptKey(), QStringLiteral("g1"));
        QVERIFY(debugLines().contains(
            QStringLiteral("Sending transcript to Cloud (OpenRouter) with prompt g1, 1 cart snippet(s)")));
        // No sample has been recorded for this estimator, so there is no figure to show yet.
        QCOMPARE(m_session->enhanceEstimateText(), QStringLiteral("estimating\u2026"));
        m_cloud->answer(reply(QStringLiteral("Done.")));
    }

    // A confirmed recipient changes three things: the letter instructions follow the prompt after
    // a blank line, the version is titled after the recipient, and chunking is switched off even
    // though the preset allows it.
    void confirmedRecipientMakesALetter() {
        CorrespondenceRecipient recipient;
        recipient.name = QStringLiteral("Dr Lee");
        m_session->setRecipient(recipient);
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        PromptPreset chunked = clinicalNote(QStringLiteral("note"), QStringLiteral("Write."));
        chunked.allowsChunking = true;
        m_prompts->setItems({chunked});
        m_run->start();
        const EnhanceRequest request = m_cloud->requests.first();
        QVERIFY(request.systemPrompt.startsWith(
            QStringLiteral("Write.\n\nThis output is a letter addressed to another clinician.")));
        QVERIFY(!request.allowsChunking);
        m_cloud->answer(reply(QStringLiteral("Thank you for referring.")));
        QCOMPARE(m_session->versions().last().title, QStringLiteral("Letter to Dr Lee"));
    }

    void successAddsAndSelectsTheVersionWithThisRunsMeasurements() {
        TranscriptVersion earlier;
        earlier.id = QUuid::createUuid();
        earlier.title = QStringLiteral("Earlier");
        m_session->setVersions({earlier});
        m_session->setEnhancementOutputChars(999); // a previous run's figure
        m_run->start();
        QVERIFY(m_session->isEnhancing());
        // The status and the log take their 4 s from this clock. The provider reports 2 s for the
        // call itself, and that shorter figure is what the metrics and the estimator must keep.
        m_clock.advanceMs(4000);
        // The checks follow without turning the event loop, so the version has to be filed by the
        // time `answer` returns.
        m_cloud->answer(reply(QStringLiteral("Cough \u2014 three days.")));

        QCOMPARE(m_session->versions().size(), 2);
        const TranscriptVersion& added = m_session->versions().last();
        QCOMPARE(added.title, QStringLiteral("Clinical note"));
        QCOMPARE(added.body, QStringLiteral("Cough - three days."));
        QCOMPARE(added.modelId, QStringLiteral("Model X"));
        QCOMPARE(m_session->selectedVersionId(), added.id);
        QCOMPARE(m_session->enhancementStatus(), QStringLiteral("Completed with Model X in 4.0 s."));
        // The input counts 20 characters after trimming. The output counts 19: a long dash becomes
        // one hyphen, which leaves the length as it was.
        QCOMPARE(debugLines().last(),
                 QStringLiteral("Enhancement completed with Model X in 4.00 s (20 \u2192 19 chars)"));
        QVERIFY(!m_session->isEnhancing());
        QVERIFY(!m_session->activeEnhanceProviderId());

        // Saved before the request and again with the new version.
        QCOMPARE(m_history.items.size(), 2);
        const SessionMetrics metrics = *m_history.items.last().metrics;
        // The 999 set above belonged to another run; it has to be overwritten before the history
        // item is saved with the new version.
        QCOMPARE(metrics.enhancementOutputChars, qint64(19));
        QCOMPARE(metrics.enhancementPromptId, QStringLiteral("note"));
        QCOMPARE(metrics.llmCallSeconds, 2.0);
        QCOMPARE(m_history.items.last().versions.last().id, added.id);

        // One successful run gives one sample, filed under the back end's stored id and the model
        // that was selected, which later estimates look up.
        QCOMPARE(m_estimator->samples().size(), 1);
        const EnhanceEstimator::Sample sample = m_estimator->samples().first();
        QCOMPARE(sample.providerId, QStringLiteral("cloud-openrouter"));
        QCOMPARE(sample.modelKey, m_session->selectedModelId());
        QCOMPARE(sample.generationSeconds, 2.0);
    }

    // The first save comes before the request, not with the reply, so a note that was typed and
    // never saved can't be lost while the back end works.
    void theTypedNoteIsSavedBeforeItIsSent() {
        m_session->setTranscriptText(QStringLiteral("Typed: cough for three days."));
        m_run->start();
        QCOMPARE(m_cloud->requests.size(), 1);
        // The reply has not come: were the application killed now, the history would still hold the note.
        QCOMPARE(m_history.items.size(), 1);
        QCOMPARE(m_history.items.first().transcriptText, QStringLiteral("Typed: cough for three days."));
        QVERIFY(!m_session->hasUnsavedNote());
    }

    void streamedTextIsShownOnlyWhileEnhancing() {
        m_run->start();
        m_cloud->requests.first().onPartialText(QStringLiteral("Cough \u2014 so far"));
        QTRY_COMPARE(m_session->enhanceStreamingText(), QStringLiteral("Cough - so far"));
        // Copied out before the answer, so the callback can still be called once the run is over,
        // as a slow provider might.
        const auto onPartialText = m_cloud->requests.first().onPartialText;
        m_cloud->answer(reply(QStringLiteral("Final.")));
        onPartialText(QStringLiteral("late"));
        QTRY_VERIFY(!m_session->enhanceStreamingText());
        QVERIFY(test::processEventsUntilQuiet()); // the late text's relay has run
        QVERIFY(!m_session->enhanceStreamingText());
    }

    void streamedTextGivenOnThisThreadIsShownAtOnce() {
        m_run->start();
        // Delivers what `start` left in the queue, so the counter created next sees just the posts
        // caused by the partial text.
        QCoreApplication::sendPostedEvents();
        const test::EventCount posts(*QCoreApplication::instance(), QEvent::MetaCall);
        m_cloud->requests.first().onPartialText(QStringLiteral("Cough"));
        QCOMPARE(m_session->enhanceStreamingText(), QStringLiteral("Cough"));
        QCoreApplication::sendPostedEvents();
        // A text given on the session's own thread is written directly. Posting it would delay it
        // and could let an older text land after it.
        QCOMPARE(posts.count(), 0);
    }

    // A generating thread's texts cross in one post at a time, the newest replacing one still waiting; a text
    // given on this thread (a chunk's last) drops the one waiting, so nothing older follows it.
    void streamedTextFromAnotherThreadCrossesInOnePostAndNeverOvertakes() {
        // Three situations in turn: several texts from a worker thread before the event loop runs,
        // a direct text while a worker's text is waiting, and texts that arrive after the run was
        // cancelled. Posted events are delivered by hand, so each state can be checked just before
        // and just after delivery.
        m_run->start();
        QCoreApplication::sendPostedEvents();
        const auto onPartialText = m_cloud->requests.first().onPartialText;
        {
            const test::EventCount posts(*QCoreApplication::instance(), QEvent::MetaCall);
            fromAnotherThread(onPartialText, {QStringLiteral("C"), QStringLiteral("Co"), QStringLiteral("Cou")});
            // The worker has finished, but its post is still in the queue: the session isn't
            // touched from the other thread.
            QCOMPARE(m_session->enhanceStreamingText(), std::nullopt);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(m_session->enhanceStreamingText(), QStringLiteral("Cou"));
            // Three calls led to one post, and it delivered "Cou", the newest. A post per text
            // would let a fast model flood the event loop.
            QCOMPARE(posts.count(), 1);
        }

        // "Coug" is now waiting. The direct text that follows must stay on screen after the queue
        // is delivered, or the display would jump back to the shorter one.
        fromAnotherThread(onPartialText, {QStringLiteral("Coug")});
        onPartialText(QStringLiteral("Cough \u2014 chunk done"));
        QCOMPARE(m_session->enhanceStreamingText(), QStringLiteral("Cough - chunk done"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_session->enhanceStreamingText(), QStringLiteral("Cough - chunk done"));

        // A run dropped by a Clear writes nothing more, from either thread.
        fromAnotherThread(onPartialText, {QStringLiteral("Cough, waiting")});
        // Cancelling clears the text on screen at once. The text still waiting and the two late
        // ones must then be ignored, since they belong to a patient whose work has been cleared.
        m_session->cancelWorkflows(SessionStore::WorkflowScope::patientWork);
        QCOMPARE(m_session->enhanceStreamingText(), std::nullopt);
        fromAnotherThread(onPartialText, {QStringLiteral("late")});
        onPartialText(QStringLiteral("late"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_session->enhanceStreamingText(), std::nullopt);
    }

    void failuresKeepThePreviousVersions_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("replyText"); // null: the provider fails
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("cancelled") << true << QString() << QStringLiteral("Stopped.")
                                   << QStringLiteral("Enhancement stopped by user after 1.5 s") << false;
        QTest::newRow("provider error") << false << QString() << QStringLiteral("OpenRouter rate limit reached.")
                                        << QStringLiteral("Enhancement failed: OpenRouter rate limit reached.") << true;
        // Blank but not null, so the provider counts as having answered; the run itself turns a
        // reply without content into an error.
        QTest::newRow("empty reply") << false << QStringLiteral(" \n") << EnhanceRun::emptyReplyError().message
                                     << QStringLiteral("Enhancement failed: ") + EnhanceRun::emptyReplyError().message
                                     << true;
    }
    void failuresKeepThePreviousVersions() {
        QFETCH(bool, cancel);
        QFETCH(QString, replyText);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        QFETCH(bool, errorShown);
        // An existing, selected version is needed to prove that a failed run neither removes it
        // nor moves the selection.
        TranscriptVersion earlier;
        earlier.id = QUuid::createUuid();
        m_session->setVersions({earlier});
        m_session->setSelectedVersionId(earlier.id);
        m_session->setTranscriptText(QStringLiteral("Text"));
        const Task task = m_run->start();
        m_clock.advanceMs(1500);
        // Cancel is tested first because its row also has a null reply text, which would otherwise
        // be taken for a provider failure.
        if (cancel)
            task.cancel();
        else if (replyText.isNull())
            m_cloud->answer(Error::failure(QStringLiteral("OpenRouter rate limit reached.")));
        else
            m_cloud->answer(reply(replyText));
        // The cancelled row isn't answered by the provider, so the wait covers an end that comes
        // through the event loop.
        QTRY_VERIFY(!m_session->isEnhancing());
        QCOMPARE(m_session->enhancementStatus(), status);
        QCOMPARE(debugLines().last(), logLine);
        // A failure may quote the server or name a file: it stays in the in-app log.
        QVERIFY(!m_printed.join(QLatin1Char('\n')).contains(QStringLiteral("Enhancement failed")));
        QCOMPARE(m_session->enhanceError().has_value(), errorShown);
        QCOMPARE(m_session->versions().size(), 1);
        QCOMPARE(m_session->selectedVersionId(), earlier.id);
        // Only the note as it was sent: nothing of the failed run.
        QCOMPARE(m_history.items.size(), 1);
        QCOMPARE(m_history.items.first().versions.size(), 1);
        // A sample from a failed or stopped run would distort later estimates, so nothing is
        // recorded.
        QVERIFY(m_estimator->samples().isEmpty());
        QVERIFY(!task.isRunning());
    }

    // Replacements shape what is sent; intent detection reads that dictation, not the note.
    void replacementsAndIntentDetectionWorkOnTheDictation() {
        QStringList replacedInputs;
        m_neighbours.applyTextReplacements = [&](const QString& text) {
            // The count of 2 is the hook's own claim, although one word changes here. The log line
            // below repeats it, which shows that the run passes the number on instead of counting
            // again.
            replacedInputs.append(text);
            return std::pair{QString(text).replace(QStringLiteral("cough"), QStringLiteral("productive cough")), 2};
        };
        QStringList examined;
        // A separate task, recognisable by identity, so the check at the end can tell that the run
        // put the hook's task into the session's intent slot.
        const Task intentTask = Task::start();
        m_neighbours.detectIntents = [&](const QString& dictation) {
            examined.append(dictation);
            return intentTask;
        };
        makeRun();
        m_run->start();
        QCOMPARE(replacedInputs, QStringList{QStringLiteral("Patient has a cough.")});
        QCOMPARE(m_cloud->requests.first().transcript, QStringLiteral("Patient has a productive cough."));
        QVERIFY(debugLines().contains(QStringLiteral("Applied 2 text replacement(s) before enhance")));
        // Detection waits for the reply: with the request already sent, the hook hasn't been
        // called yet.
        QVERIFY(examined.isEmpty());
        m_cloud->answer(reply(QStringLiteral("Productive cough.")));
        // Detection gets the text after replacements, as it was sent. The note would read
        // "Productive cough." and is what the model made of it.
        QCOMPARE(examined, QStringList{QStringLiteral("Patient has a productive cough.")});
        QCOMPARE(m_session->task(SessionStore::Workflow::intent), intentTask);
    }

    void smartEditsShapeThePromptAndTheReply() {
        FakeSmartEditChain::Calls calls;
        QStringList scopes;
        const QUuid ruleEdit = QUuid::createUuid();
        const QUuid directiveEdit = QUuid::createUuid();
        // The prompt's id is the scope, so a hook can return other edits for another prompt. The
        // run takes ownership of the chain it gets, hence a new one per call.
        m_neighbours.smartEdits = [&](const QString& promptId) {
            scopes.append(promptId);
            auto chain = std::make_unique<FakeSmartEditChain>(calls);
            chain->names = {QStringLiteral("Units")};
            chain->section = QStringLiteral("\n\n# Saved corrections\n- Write mmHg.");
            chain->rules = {{QStringLiteral("BP"), QStringLiteral("Blood pressure")}};
            const SmartEditChange spelled{QStringLiteral("BP"), QStringLiteral("Blood pressure"), std::nullopt};
            // Two entries with 2 and 1 changes give the 2 rules and 3 changes in the log line at
            // the end. The second entry carries the same id as the directive, which sets up the
            // check that an edit isn't counted twice.
            chain->entries = {
                SmartEditReceiptEntry{
                    QUuid::createUuid(), ruleEdit, QStringLiteral("Spell out BP"), {spelled, spelled}, true},
                SmartEditReceiptEntry{QUuid::createUuid(), directiveEdit, QStringLiteral("Units"), {spelled}, false}};
            chain->directiveIds = {directiveEdit};
            chain->chain = {chainEdit(ruleEdit, QStringLiteral("Spell out BP")),
                            chainEdit(directiveEdit, QStringLiteral("Units"))};
            return chain;
        };
        makeRun();
        m_run->start();
        QCOMPARE(scopes, QStringList{QStringLiteral("note")});
        // The saved corrections belong to the prompt, so the guards are added after them and stay
        // the last word.
        QCOMPARE(m_cloud->requests.first().systemPrompt,
                 guards::appendGuards(QStringLiteral("Write a note.\n\n# Saved corrections\n- Write mmHg."),
                                      guards::PromptOrigin::library));
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdit directives attached: 1")));

        m_cloud->answer(reply(QStringLiteral("BP high \u2014 BP again.")));
        // Dashes are normalised before the edits see the text, so a rule can rely on plain
        // hyphens.
        QCOMPARE(calls.appliedTo, QStringList{QStringLiteral("BP high - BP again.")});
        const TranscriptVersion& added = m_session->versions().last();
        QCOMPARE(added.body, QStringLiteral("Blood pressure high - Blood pressure again."));
        QVERIFY(m_session->smartEditReceipts().contains(added.id));
        const SmartEditReceipt receipt = m_session->smartEditReceipts().value(added.id);
        // The receipt keeps the text from before the edits next to the result, together with the
        // chain that was used, so a reader can see what each edit did.
        QCOMPARE(receipt.sourceText, QStringLiteral("BP high - BP again."));
        QCOMPARE(receipt.appliedText, added.body);
        QCOMPARE(receipt.directiveNames, QStringList{QStringLiteral("Units")});
        QCOMPARE(receipt.entries.size(), 2);
        QCOMPARE(receipt.chain.size(), 2);
        QCOMPARE(receipt.chain.first().id, ruleEdit);
        QVERIFY(receipt.revertedIds.isEmpty());
        QVERIFY(!receipt.hasAutoExpanded);
        // Each edit that took part is counted once, whether by its rule or its directive.
        QCOMPARE(calls.recorded, (QList<QList<QUuid>>{{ruleEdit, directiveEdit}}));
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdits applied: 2 rule(s), 3 change(s)")));
    }

    void receiptFollowsTheChain_data() {
        QTest::addColumn<bool>("emptyChain");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("no smart edits in scope") << true << false;
        QTest::newRow("a chain that changes nothing") << false << true;
    }
    // Whether a receipt exists depends on a chain being in scope, not on a change having been
    // made. Without one there is nothing to report or record; with one that changes nothing, the
    // receipt has no entries and usage is still reported once. Neither case writes a log line
    // about smart edits.
    void receiptFollowsTheChain() {
        QFETCH(bool, emptyChain);
        QFETCH(bool, receipt);
        FakeSmartEditChain::Calls calls;
        m_neighbours.smartEdits = [&](const QString&) {
            auto chain = std::make_unique<FakeSmartEditChain>(calls);
            chain->empty = emptyChain;
            return chain;
        };
        makeRun();
        m_run->start();
        QCOMPARE(m_cloud->requests.first().systemPrompt,
                 guards::appendGuards(QStringLiteral("Write a note."), guards::PromptOrigin::library));
        m_cloud->answer(reply(QStringLiteral("Cough.")));
        const QUuid added = m_session->versions().last().id;
        QCOMPARE(m_session->smartEditReceipts().contains(added), receipt);
        if (receipt)
            QVERIFY(m_session->smartEditReceipts().value(added).entries.isEmpty());
        QCOMPARE(calls.recorded.size(), receipt ? 1 : 0);
        for (const QString& line : debugLines())
            QVERIFY2(!line.startsWith(QStringLiteral("SmartEdit")), qPrintable(line));
    }

    // Three levels: the cloud gets no advisory and no check, the system model gets both, and the
    // local model also gets the tag pass. The back end travels as an int and is cast back in the
    // test.
    void medicationPassesFollowTheBackEnd_data() {
        QTest::addColumn<int>("backEnd");
        QTest::addColumn<QString>("advisoryLine"); // empty: no advisory, no check
        QTest::addColumn<bool>("tagging");
        QTest::newRow("cloud gets none") << int(EnhanceProviderID::cloud) << QString() << false;
        QTest::newRow("system model on-device: check, no tag pass")
            << int(EnhanceProviderID::onDevice)
            << QStringLiteral("Medication advisory attached (system model local path)") << false;
        QTest::newRow("local model: check and tag pass")
            << int(EnhanceProviderID::localModel)
            << QStringLiteral("Medication advisory attached (llama.cpp local path)") << true;
    }
    void medicationPassesFollowTheBackEnd() {
        QFETCH(int, backEnd);
        QFETCH(QString, advisoryLine);
        QFETCH(bool, tagging);
        const auto id = EnhanceProviderID(backEnd);
        FakeMedicationReview::Calls calls;
        m_neighbours.reviewMedications = [&](const QString& dictation) {
            calls.dictations.append(dictation);
            return std::make_unique<FakeMedicationReview>(
                calls, QStringLiteral("\n\n# Medication names in this dictation\n- amoxycillin"));
        };
        QList<std::pair<QUuid, QString>> tagged;
        const Task tagTask = Task::start();
        // Stores the arguments and returns a task the test can recognise. No tags are ever
        // delivered, so the check state below still says tagging with an empty tag list.
        m_neighbours.tagMedications = [&](const QUuid& versionId, const QString& dictation) {
            tagged.append({versionId, dictation});
            return tagTask;
        };
        auto scripted = std::make_unique<ScriptedProvider>(id);
        // `makeRun` registers a cloud provider itself, so the cloud row adds none and picks up the
        // new `m_cloud` afterwards; the pointer from `init` would belong to the replaced registry.
        ScriptedProvider* provider = id == EnhanceProviderID::cloud ? nullptr : scripted.get();
        makeRun(provider ? std::move(scripted) : nullptr);
        if (!provider)
            provider = m_cloud;
        m_session->setSelectedEnhanceProviderId(id);
        Snippet reference;
        reference.body = QStringLiteral("Allergic to penicillin");
        m_session->setContextCart({reference});

        m_run->start();
        const QString prompt = provider->requests.first().systemPrompt;
        QCOMPARE(prompt.contains(QStringLiteral("# Medication names in this dictation")), !advisoryLine.isEmpty());
        // The cloud row looks for an empty line, which the log doesn't contain, so one comparison
        // serves the three rows.
        QCOMPARE(debugLines().contains(advisoryLine), !advisoryLine.isEmpty());
        EnhanceResponse response = reply(QStringLiteral("Amoxicillin \u2014 500 mg."));
        // The canned reply names the cloud; it has to name the back end under test, as a real
        // provider's reply would.
        response.usedProviderId = id;
        provider->answer(response);

        const QUuid added = m_session->versions().last().id;
        if (advisoryLine.isEmpty()) {
            QVERIFY(calls.dictations.isEmpty());
            QVERIFY(m_session->medicationCheck().isEmpty());
            for (const QString& line : debugLines())
                QVERIFY2(!line.contains(QStringLiteral("Medication")), qPrintable(line));
            return;
        }
        QCOMPARE(calls.dictations, QStringList{QStringLiteral("Patient has a cough.")});
        QCOMPARE(calls.checkedNotes, QStringList{QStringLiteral("Amoxicillin - 500 mg.")});
        // Snippets go into the check as well as the note, so a drug mentioned in the reference
        // material is known to it.
        QCOMPARE(calls.checkedSnippets, QList<QStringList>{{reference.body}});
        const MedicationCheckState check = m_session->medicationCheck().value(added);
        QCOMPARE(check.findings.size(), 1);
        QVERIFY(check.tags.isEmpty());
        QCOMPARE(check.isTagging, tagging);
        // `contains` compares whole lines, so the two messages exclude each other even though one
        // begins with the other.
        QCOMPARE(debugLines().contains(QStringLiteral("Medication check: 1 finding(s), tag pass started")), tagging);
        QCOMPARE(debugLines().contains(QStringLiteral("Medication check: 1 finding(s)")), !tagging);
        if (tagging) {
            QCOMPARE(tagged, (QList<std::pair<QUuid, QString>>{{added, QStringLiteral("Patient has a cough.")}}));
            QCOMPARE(m_session->task(SessionStore::Workflow::medication), tagTask);
        } else {
            QVERIFY(tagged.isEmpty());
        }
    }

    // The letter is assembled around the note, while the medication check reads the note itself.
    void letterIsAssembledAroundTheNote() {
        CorrespondenceRecipient recipient;
        recipient.name = QStringLiteral("Dr Lee");
        m_session->setRecipient(recipient);
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        PatientIdentity patient;
        patient.name = QStringLiteral("Sam Smith");
        m_session->setPatient(patient);
        m_session->setCcList({QStringLiteral("Dr Patel")});
        struct Assembled {
            QString body;
            CorrespondenceRecipient recipient;
            std::optional<PatientIdentity> patient;
            QStringList cc;
            QDate date;
        };
        QList<Assembled> assembled;
        // Records the arguments and wraps the body in a fixed greeting and closing. The stored
        // version can then be told apart from the bare note that the medication check must
        // receive.
        m_neighbours.assembleLetter = [&](const QString& body, const CorrespondenceRecipient& to,
                                          const std::optional<PatientIdentity>& about, const QStringList& cc,
                                          const QDate& date) {
            assembled.append({body, to, about, cc, date});
            return QStringLiteral("Dear Dr Lee,\n\n") + body + QStringLiteral("\n\nYours sincerely");
        };
        FakeMedicationReview::Calls calls;
        // The empty guidance block leaves the prompt without an advisory, and the log without its
        // line, but the check after the reply still runs.
        m_neighbours.reviewMedications = [&](const QString&) {
            return std::make_unique<FakeMedicationReview>(calls, QString());
        };
        // An on-device back end is needed here because a cloud run skips the medication check, and
        // the test wants to see which text that check is given.
        auto local = std::make_unique<ScriptedProvider>(EnhanceProviderID::localModel);
        ScriptedProvider* provider = local.get();
        makeRun(std::move(local));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
        m_run->start();
        EnhanceResponse response = reply(QStringLiteral("Thank you for referring."));
        response.usedProviderId = EnhanceProviderID::localModel;
        provider->answer(response);

        QCOMPARE(assembled.size(), 1);
        QCOMPARE(assembled.first().body, QStringLiteral("Thank you for referring."));
        QCOMPARE(assembled.first().recipient, recipient);
        QCOMPARE(assembled.first().patient, patient);
        QCOMPARE(assembled.first().cc, QStringList{QStringLiteral("Dr Patel")});
        QCOMPARE(assembled.first().date, m_clock.now().toLocalTime().date());
        const TranscriptVersion& letter = m_session->versions().last();
        QCOMPARE(letter.title, QStringLiteral("Letter to Dr Lee"));
        QCOMPARE(letter.body, QStringLiteral("Dear Dr Lee,\n\nThank you for referring.\n\nYours sincerely"));
        // Checking the finished letter instead would mix the greeting, names and closing into the
        // text searched for drugs.
        QCOMPARE(calls.checkedNotes, QStringList{QStringLiteral("Thank you for referring.")});
        QVERIFY(!debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("Medication advisory")));
    }

    // The clock runs in UTC; a letter carries the date on the clinician's own calendar.
    void letterIsDatedWithTheLocalDate_data() {
        QTest::addColumn<QByteArray>("zone"); // POSIX TZ: the offset is west of UTC
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("dated");
        // XST-10 means ten hours ahead of UTC, as POSIX counts offsets westwards: 21:30 on 1 March
        // becomes 07:30 on 2 March. YST+8 is eight hours behind, so 03:00 on 2 March becomes 19:00
        // on 1 March. In both rows the UTC date would be the wrong one.
        QTest::newRow("east of UTC, early morning")
            << QByteArray("XST-10") << QDateTime(QDate(2026, 3, 1), QTime(21, 30), Qt::UTC) << QDate(2026, 3, 2);
        QTest::newRow("west of UTC, evening")
            << QByteArray("YST+8") << QDateTime(QDate(2026, 3, 2), QTime(3, 0), Qt::UTC) << QDate(2026, 3, 1);
    }
    void letterIsDatedWithTheLocalDate() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDate, dated);
        const QByteArray previousZone = qgetenv("TZ");
        // An unset variable and an empty one read the same through `qgetenv`, so the difference is
        // kept to restore the right state.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        // A failing QCOMPARE returns from the function early; the guard restores the zone on that
        // path too, so later tests don't run in the changed one.
        const auto restoreZone = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", previousZone);
            else
                qunsetenv("TZ");
            tzset();
        });
        qputenv("TZ", zone);
        // Changing the variable isn't enough: the C library takes up a new zone when `tzset` is
        // called, here and again in the guard.
        tzset();
        const QDateTime previousNow = m_clock.now();
        const auto restoreClock = qScopeGuard([&] { m_clock.set(previousNow); });
        m_clock.set(now);

        CorrespondenceRecipient recipient;
        recipient.name = QStringLiteral("Dr Lee");
        m_session->setRecipient(recipient);
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        QList<QDate> dates;
        m_neighbours.assembleLetter = [&](const QString& body, const CorrespondenceRecipient&,
                                          const std::optional<PatientIdentity>&, const QStringList&,
                                          const QDate& date) {
            dates.append(date);
            return body;
        };
        makeRun();
        m_run->start();
        m_cloud->answer(reply(QStringLiteral("Thank you for referring.")));

        QCOMPARE(dates, QList<QDate>{dated});
    }

    void bedrockRunStreamsThroughTheLoopbackProxy() {
        test::LoopbackServer server;
        // The handler runs on the server's thread and sends the reply as server-sent events: one
        // JSON piece per `data:` line, a blank line after each, and a closing marker. Nothing in
        // it touches the session; the request is kept by the server and checked later.
        server.server().Post("/v1/chat/completions", [&server](const httplib::Request& request,
                                                               httplib::Response& response) {
            server.seen(request);
            response.set_chunked_content_provider("text/event-stream", [&server](size_t, httplib::DataSink& sink) {
                for (const char* piece : {"The patient", " has a cough."}) {
                    const QJsonObject event{
                        {QStringLiteral("model"), QStringLiteral("claude-sonnet-4-6")},
                        {QStringLiteral("choices"),
                         QJsonArray{QJsonObject{{QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"),
                                                                                       QString::fromUtf8(piece)}}}}}}};
                    const std::string line =
                        "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
                    sink.write(line.data(), line.size());
                    // The pause after a piece gives the client time to show "The patient" before
                    // the rest arrives, which the check on the streamed texts relies on. A false
                    // result ends the reply early.
                    if (!server.pause(std::chrono::milliseconds(150)))
                        return false;
                }
                // 14 is the byte length of the literal, with both newlines and without the
                // terminating zero.
                sink.write("data: [DONE]\n\n", 14);
                sink.done();
                return true;
            });
        });
        server.start();
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, server.url(QStringLiteral("/")).toString());
        makeRun(std::make_unique<BedrockEnhanceProvider>(
            *m_settings, *m_cloudText, [](const QString& account) -> std::optional<QString> {
                // The key is returned for one account name, and it ends in a newline, as pasted
                // keys may. The header check at the end expects it without the newline, which an
                // HTTP header value can't contain.
                return account == QLatin1String("bedrock-api-key") ? std::optional<QString>(QStringLiteral("br-key\n"))
                                                                   : std::nullopt;
            }));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        QStringList stages;
        QStringList streamed;
        // One signal reports changes to any field, so the handler filters. Cleared values are
        // skipped, which leaves the sequence of texts that were actually shown.
        connect(m_session.get(), &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            if (field == SessionStore::Field::privacyPipelineStatus && m_session->privacyPipelineStatus())
                stages.append(*m_session->privacyPipelineStatus());
            if (field == SessionStore::Field::enhanceStreamingText && m_session->enhanceStreamingText())
                streamed.append(*m_session->enhanceStreamingText());
        });
        m_run->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isEnhancing(), 10000);
        QCOMPARE(m_session->enhanceError(), std::nullopt);
        QCOMPARE(m_session->versions().last().body, QStringLiteral("The patient has a cough."));
        QCOMPARE(m_session->versions().last().modelId, QStringLiteral("Bedrock AU \u00B7 claude-sonnet-4-6"));
        // The whole sequence is compared, so an extra, missing or swapped stage fails as well.
        QCOMPARE(stages, (QStringList{QStringLiteral("Sending transcript to cloud"),
                                      QStringLiteral("Receiving response\u2026")}));
        // The first piece has to be seen alone; the final text on its own wouldn't show that the
        // reply was streamed.
        QVERIFY(streamed.contains(QStringLiteral("The patient")));
        QCOMPARE(server.seenRequests().at(0).header("Authorization"), QByteArray("Bearer br-key"));
        // Both the dictation and the reply contain this word, so its absence shows that neither
        // was written to the printed log.
        for (const QString& line : m_printed)
            QVERIFY2(!line.contains(QStringLiteral("cough")), qPrintable(line));
    }

    void aPatternOnlySendIsAllowedOnceAndWarns() {
        // Redaction is on while `m_cloudText` has no on-device model, so names can't be looked
        // for. A plain `start` refuses to send in that state; the call below is the user's consent
        // to rely on patterns.
        m_settings->setValue(SettingsKeys::redactPII, true);
        test::BedrockProxy proxy(QStringLiteral("A note."));
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        makeRun(std::make_unique<BedrockEnhanceProvider>(
            *m_settings, *m_cloudText, [](const QString&) { return std::optional<QString>(QStringLiteral("k")); }));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        m_run->startWithPatternOnlyRedaction();
        QTRY_VERIFY(!m_session->isEnhancing());
        QCOMPARE(m_session->enhanceError(), std::nullopt);
        QCOMPARE(proxy.requestCount(), 1);
        QVERIFY2(m_session->enhancementStatus().startsWith(
                     QStringLiteral("Completed with warning \u2014 Names and addresses may have been sent")),
                 qPrintable(m_session->enhancementStatus()));
        // The warning belongs to the version it concerns, not only to the status line the next run replaces.
        const std::optional<QString> warning = m_session->versionWarning(m_session->versions().last().id);
        QVERIFY(warning && warning->startsWith(QStringLiteral("Names and addresses may have been sent")));

        // The choice held for that run only.
        m_run->start();
        QTRY_VERIFY(!m_session->isEnhancing());
        QVERIFY(m_session->enhanceError().value_or(QString()).startsWith(
            QStringLiteral("The transcript was not sent to the cloud")));
        QCOMPARE(proxy.requestCount(), 1);
    }

    // Shared setup, not a test: Qt Test runs slots without parameters, and this one has one. The
    // address is written to the settings before the provider is created, and the selection is made
    // on the session afterwards.
    void bedrockProvider(const QString& base) {
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, base);
        makeRun(std::make_unique<BedrockEnhanceProvider>(
            *m_settings, *m_cloudText, [](const QString&) { return std::optional<QString>(QStringLiteral("k")); }));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
    }

    // A back end that keeps sending valid pieces never finishes the run: its deadline does, filing nothing.
    void aRunPastItsDeadlineFailsAndFilesNothing() {
        test::LoopbackServer server;
        server.server().Post(
            "/v1/chat/completions", [&server](const httplib::Request& request, httplib::Response& response) {
                server.seen(request);
                response.set_chunked_content_provider("text/event-stream", [&server](size_t, httplib::DataSink& sink) {
                    const std::string piece = "data: {\"choices\": [{\"delta\": {\"content\": \"more \"}}]}\n\n";
                    // Sends a valid piece about every 20 ms until the server stops or the client
                    // hangs up. A limit on silence would never end this reply, so the overall
                    // deadline has to.
                    while (server.pause(std::chrono::milliseconds(20))) {
                        if (!sink.write(piece.data(), piece.size()))
                            return false;
                    }
                    return false;
                });
            });
        server.start();
        bedrockProvider(server.url(QStringLiteral("/")).toString());
        TranscriptVersion earlier;
        earlier.id = QUuid::createUuid();
        m_session->setVersions({earlier});
        m_session->setSelectedVersionId(earlier.id);
        // Latches to true once text has been shown, because the failing run clears the streamed
        // text again before the test can look.
        bool streamed = false;
        connect(m_session.get(), &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            streamed =
                streamed || (field == SessionStore::Field::enhanceStreamingText && m_session->enhanceStreamingText());
        });
        const std::chrono::milliseconds deadline(600);
        m_run->setDeadline(deadline);
        QElapsedTimer clock;
        clock.start();
        const Task task = m_run->start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isEnhancing(), 10000);
        // Allows 2 s on top of the 600 ms for a busy machine, yet stays well below the 10 s of the
        // wait above.
        QVERIFY2(clock.elapsed() < 600 + 2000, qPrintable(QString::number(clock.elapsed())));
        // The limit of 600 ms is worded as "1 second", so a short deadline doesn't read as 0
        // seconds.
        const QString message = EnhanceRun::tooSlowError(EnhanceProviderID::bedrock, deadline).message;
        QCOMPARE(message,
                 QStringLiteral("Cloud (AWS Bedrock \u2014 AU) took longer than 1 second to answer, so Enhance "
                                "was stopped. The transcript was not enhanced; try again later."));
        QCOMPARE(m_session->enhancementStatus(), message);
        QCOMPARE(m_session->enhanceError(), message);
        QVERIFY(streamed);
        QCOMPARE(m_session->enhanceStreamingText(), std::nullopt);
        QCOMPARE(m_session->versions().size(), 1);
        QCOMPARE(m_session->selectedVersionId(), earlier.id);
        // The deadline ends the run by cancelling its task. The status still has to give the
        // deadline message and not the "Stopped." of a user's cancel.
        QVERIFY(task.isCancelled());
        QVERIFY(!task.isRunning());
    }

    // An on-device run has no wall-clock deadline: a first run that downloads the model for half an hour, or reads
    // and writes for twenty minutes, is answered while its back end reports progress; one silent for the stall
    // limit is stopped. The run's clock stands for the minutes; each step lets the check look once.
    void onDeviceRunsEndOnLackOfProgressNotOnTime_data() {
        QTest::addColumn<EnhanceProviderID>("backEnd");
        QTest::addColumn<QString>("reports"); // "download", "tokens" or "none"
        QTest::addColumn<int>("minutes");
        QTest::newRow("slow first download") << EnhanceProviderID::localModel << "download" << 30;
        QTest::newRow("reading and writing past 12 minutes") << EnhanceProviderID::localModel << "tokens" << 20;
        QTest::newRow("system model past 12 minutes") << EnhanceProviderID::onDevice << "tokens" << 20;
        QTest::newRow("local model without progress") << EnhanceProviderID::localModel << "none" << 5;
        QTest::newRow("system model without progress") << EnhanceProviderID::onDevice << "none" << 5;
    }
    void onDeviceRunsEndOnLackOfProgressNotOnTime() {
        QFETCH(EnhanceProviderID, backEnd);
        QFETCH(QString, reports);
        QFETCH(int, minutes);
        auto scripted = std::make_unique<ScriptedProvider>(backEnd);
        ScriptedProvider* provider = scripted.get();
        makeRun(std::move(scripted));
        m_session->setSelectedEnhanceProviderId(backEnd);
        m_run->setDeadline(std::chrono::milliseconds(0)); // a cloud run would be stopped at once
        const auto limit = std::chrono::minutes(5);
        // The limit is five minutes on the run's own clock. The zero lets the check run in the
        // `processEvents` call of each step without real waiting.
        m_run->setStallLimit(limit, std::chrono::milliseconds(0));
        const Task task = m_run->start();
        QCOMPARE(provider->requests.size(), 1);
        const EnhanceRequest request = provider->requests.first();
        // A report comes before the clock moves, so a reporting run is silent for one minute at
        // most. Without reports, the fifth pass starts at 4 minutes, still enhancing, and ends at
        // 5, where the limit is reached and the run is stopped.
        for (int minute = 1; minute <= minutes; ++minute) {
            QVERIFY2(m_session->isEnhancing(), qPrintable(QStringLiteral("stopped after %1 minutes").arg(minute - 1)));
            // Download messages use the status callback and not `onProgress`, so either callback
            // has to count as a sign of life.
            if (reports == QLatin1String("download"))
                request.onPrivacyProgress(QStringLiteral("Downloading language model… %1%").arg(minute));
            else if (reports == QLatin1String("tokens"))
                request.onProgress();
            m_clock.advanceMs(60'000);
            QCoreApplication::processEvents();
        }
        if (reports == QLatin1String("none")) {
            const QString message = EnhanceRun::stalledError(backEnd, limit).message;
            QCOMPARE(m_session->enhancementStatus(), message);
            QCOMPARE(m_session->enhanceError(), message);
            QVERIFY(message.startsWith(displayName(backEnd) + QStringLiteral(" made no progress for 5 minutes")));
            // As with the deadline, the task is cancelled while status and error explain why.
            QVERIFY(task.isCancelled());
            QVERIFY(m_session->versions().isEmpty());
            return;
        }
        // After 20 or 30 minutes on the clock the answer is still accepted, although the cloud
        // deadline was set to zero.
        EnhanceResponse response = reply(QStringLiteral("A long note."));
        response.usedProviderId = backEnd;
        provider->answer(response);
        QCOMPARE(m_session->enhanceError(), std::nullopt);
        QCOMPARE(m_session->versions().size(), 1);
        QCOMPARE(m_session->versions().last().body, QStringLiteral("A long note."));
    }

    // The session keeps the last enhance task, finished but never cancelled: its call must not hold the run.
    void aFinishedRunIsReleasedWhenTheNextStarts() {
        test::BedrockProxy proxy(QStringLiteral("A note."));
        QVERIFY(proxy.start());
        std::vector<std::weak_ptr<void>> lifelines;
        FakeSmartEditChain::Calls calls;
        // The chain is the sole owner of its lifeline and the test keeps a weak pointer, so the
        // pointer expires exactly when the run lets go of its chain.
        m_neighbours.smartEdits = [&](const QString&) {
            auto chain = std::make_unique<FakeSmartEditChain>(calls);
            chain->lifeline = std::make_shared<int>(0);
            lifelines.push_back(chain->lifeline);
            return chain;
        };
        bedrockProvider(proxy.base());
        // Two runs are needed: the session replaces the first task when the second starts, but
        // still holds the second one at the end.
        for (int run = 0; run < 2; ++run) {
            m_run->start();
            QTRY_VERIFY(!m_session->isEnhancing());
            QCOMPARE(m_session->enhanceError(), std::nullopt);
        }
        QCOMPARE(lifelines.size(), size_t(2));
        // Release may come a little after the enhancing flag drops, hence the wait. The second
        // check is the harder one, as that task is still stored in the session.
        QTRY_VERIFY(lifelines.at(0).expired());
        QTRY_VERIFY(lifelines.at(1).expired());
    }

    // Redaction is on and there is no on-device model, so the run has to fail before sending. The
    // handler exists just to record a request: an empty list shows that nothing left, not merely
    // that an error was displayed.
    void redactionWithoutTheOnDeviceCheckRefusesToSend() {
        m_settings->setValue(SettingsKeys::redactPII, true);
        test::LoopbackServer server;
        server.server().Post("/v1/chat/completions",
                             [&server](const httplib::Request& request, httplib::Response&) { server.seen(request); });
        server.start();
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, server.url(QStringLiteral("/")).toString());
        makeRun(std::make_unique<BedrockEnhanceProvider>(
            *m_settings, *m_cloudText, [](const QString&) { return std::optional<QString>(QStringLiteral("k")); }));
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        m_run->start();
        QTRY_VERIFY(!m_session->isEnhancing());
        QVERIFY(m_session->enhanceError().value_or(QString()).startsWith(
            QStringLiteral("The transcript was not sent to the cloud")));
        QVERIFY(server.seenRequests().empty());
    }
};

QTEST_GUILESS_MAIN(TestEnhanceRun)
#include "TestEnhanceRun.moc"
