// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DocumentWorkflow.h"

#include "actions/ActionChecklist.h"
#include "actions/ActionStore.h"
#include "core/Graphemes.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "enhance/FidelityGuards.h"
#include "records/EnhanceBackEnd.h"
#include "session/SessionStore.h"
#include "store/ClinicianProfileStore.h"
#include "workspace/DocumentRequest.h"
#include "workspace/LoggedError.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

namespace vantrel {

namespace {

// Carries out the action behind a detected intent: a search goes to a callback, a checklist is
// filed at once, and a document is written by the proxy. A document passes from writeDocument()
// through the privacy preparation to send() and ends in finish(), whatever the outcome. Several
// generations may run together, keyed by intent id in m_running, while the session shows one of
// them at a time. A generation no longer in that map is discarded when it ends. After a refusal
// the intent is kept in m_refused, so that it can be sent again with a different privacy choice.
Error couldNotWrite(const ActionDefinition& action, const QString& detail = {}) {
    return Error::failure(QStringLiteral("Couldn't write the ") + action.label.toLower() + QLatin1Char('.'), detail);
}

} // namespace

// The state of one run, shared by its callbacks. The action and request are copies, so later edits
// to either source do not reach a letter already under way. The redaction stays empty until the
// privacy preparation succeeds.
struct DocumentWorkflow::Generation {
    DetectedIntent intent;
    ActionDefinition action;
    DocumentRequest request;
    std::optional<CloudBoundText::Prepared> redaction;
    Task task = Task::start();
};

DocumentWorkflow::DocumentWorkflow(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_session(*m_deps.session) {
    // An enhance started after a refusal answers in the same banner: the pattern-only send is then its own.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::isEnhancing && m_session.isEnhancing())
            m_refused.reset();
    });
    // The session's slot holds one generation; a Clear or restore ends every one, so none files a document
    // into the next patient's record.
    m_session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, this, [this] {
        // Emptying the map before cancelling means that a reply arriving late finds no entry, and
        // finish() drops it.
        for (const std::shared_ptr<Generation>& generation : std::exchange(m_running, {}))
            generation->task.cancel();
        m_refused.reset();
        m_session.setGeneratingIntentId(std::nullopt);
    });
}

// The returned task is an empty one when there is nothing to wait for: no enabled action for the
// intent, a checklist, which is complete on return, or a search with no callback set.
Task DocumentWorkflow::generateDocument(const DetectedIntent& intent) {
    const std::optional<ActionDefinition> action = m_deps.actions->enabledAction(intent.kind);
    if (!action)
        return {};
    switch (action->type) {
    case ActionType::search:
        return m_deps.runEvidenceSearch ? m_deps.runEvidenceSearch(intent, std::nullopt) : Task();
    case ActionType::checklist:
        writeChecklist(*action);
        return {};
    case ActionType::document:
        break;
    }
    return writeDocument(intent, *action, RefusalAnswer::none);
}

bool DocumentWorkflow::sendRefusedWithPatternOnly() { return sendRefusedAgain(RefusalAnswer::patternOnly); }

bool DocumentWorkflow::sendRefusedWithNameLikeWordsHidden() {
    return sendRefusedAgain(RefusalAnswer::hideNameLikeWords);
}

// Returns whether there was a refusal to answer, not whether anything was sent: if the action has
// since been disabled or is no longer a document, the result is still true.
bool DocumentWorkflow::sendRefusedAgain(RefusalAnswer answer) {
    if (!m_refused)
        return false;
    // Taken out as it is read, so a second answer to the same refusal returns false.
    const DetectedIntent intent = *std::exchange(m_refused, std::nullopt);
    // Looked up afresh, because only the intent was kept and the action may have changed since the
    // refusal.
    const std::optional<ActionDefinition> action = m_deps.actions->enabledAction(intent.kind);
    if (action && action->type == ActionType::document)
        writeDocument(intent, *action, answer);
    return true;
}

void DocumentWorkflow::writeChecklist(const ActionDefinition& action) {
    const std::optional<QString> text = checklistText(action, m_session.detectedIntents());
    if (!text)
        return;
    TranscriptVersion version;
    version.id = QUuid::createUuid();
    version.title = action.tabTitlePrefix;
    version.body = guards::replaceEmDashes(*text);
    version.createdAt = m_deps.clock->now();
    version.kind = action.id;
    // The version is appended before it is selected and saved, so the selection names an existing
    // version and the saved history includes it.
    m_session.appendVersion(version);
    m_session.setSelectedVersionId(version.id);
    (void)m_session.persistToHistory();
    // The ids are gathered first and dismissed in one call, so the list of intents is not changed
    // while it is being walked.
    QList<QUuid> acted;
    for (const DetectedIntent& intent : actionableIntentsForAction(action, m_session.detectedIntents()))
        acted.append(intent.id);
    m_session.dismissIntents(acted);
}

Task DocumentWorkflow::writeDocument(const DetectedIntent& intent, const ActionDefinition& action,
                                     RefusalAnswer answer) {
    // A second request for the same intent joins the running one: its task is returned and the
    // spinner moves to it, but nothing new is sent, not even with a different refusal answer.
    if (const std::shared_ptr<Generation> running = m_running.value(intent.id)) {
        bringForward(intent.id);
        return running->task;
    }
    // Starting another document gives up the chance to resend an earlier refused one.
    m_refused.reset();

    // Read once: the session may change while the proxy writes.
    std::optional<QString> note;
    const QList<TranscriptVersion>& versions = m_session.versions();
    // Searched from the end, so the note added last is used: with note A, a letter and note B in
    // that order, B is found.
    const auto newestNote =
        std::find_if(versions.crbegin(), versions.crend(), std::mem_fn(&TranscriptVersion::isNoteVersion));
    if (newestNote != versions.crend())
        note = newestNote->body;
    QStringList additional;
    for (const Snippet& snippet : m_session.contextCart())
        additional.append(snippet.body);
    const std::optional<ClinicianProfile> sender =
        m_deps.profile ? std::optional(m_deps.profile->profile()) : std::nullopt;

    auto generation = std::make_shared<Generation>();
    generation->intent = intent;
    generation->action = action;
    generation->request =
        DocumentRequest::make(intent, action, note, m_session.displayTranscript(), additional, sender);
    // Registered before any asynchronous step, because bringForward() reads the task from this map
    // and finish() ignores a generation it cannot find there.
    m_running.insert(intent.id, generation);
    bringForward(intent.id);

    QPointer<DocumentWorkflow> self(this);
    const Result<QString> key = BedrockEnhanceProvider::storedKey(m_deps.secrets);
    if (!key) {
        // Posted so that the failure takes the same route as a later one, through finish(), after
        // the caller has received its task.
        postTo(this, [self, generation, error = key.error()] {
            if (self)
                self->finish(generation, error);
        });
    } else {
        // Through the privacy entry point even with both switches off: the clinician's consent is asked there.
        CloudBoundText::Options options;
        // With RefusalAnswer::none both options are false; each resend turns on just one of them.
        options.allowPatternOnly = answer == RefusalAnswer::patternOnly;
        options.hideNameLikeWords = answer == RefusalAnswer::hideNameLikeWords;
        options.destination = {CloudService::bedrockProxy, {SentContent::dictation}, false};
        if (note)
            options.destination.contents.append(SentContent::note);
        if (!additional.isEmpty())
            options.destination.contents.append(SentContent::contextCart);
        if (sender)
            options.destination.contents.append(SentContent::letterhead);
        // The whole tagged message is prepared, not the dictation alone, so the note, the
        // reference texts and the letterhead go through the same step.
        m_deps.cloudText->prepare(generation->request.userMessage, options, {}, this, generation->task.token(),
                                  [self, generation, key = key.value()](Result<CloudBoundText::Prepared> prepared) {
                                      // The workflow may have been destroyed while the preparation
                                      // ran; the guarded pointer is then null.
                                      if (!self)
                                          return;
                                      if (!prepared)
                                          return self->finish(generation, prepared.error());
                                      // Kept beyond the sending: restore() needs it for the reply,
                                      // and finish() reads its warning.
                                      generation->redaction = std::move(prepared).value();
                                      self->send(generation, key);
                                  });
    }
    return generation->task;
}

void DocumentWorkflow::send(const std::shared_ptr<Generation>& generation, const QString& key) {
    ChatClient::Request chat;
    // The prepared text replaces the original message when there is one, so the request carries
    // what the privacy step returned.
    chat.transcript = generation->redaction ? generation->redaction->text : generation->request.userMessage;
    chat.systemPrompt = generation->request.systemPrompt;
    chat.modelId = generation->request.modelId;
    chat.temperature = DocumentRequest::temperature;
    chat.apiKey = key;
    QPointer<DocumentWorkflow> self(this);
    m_deps.client->enhance(
        std::move(chat), generation->task.token(), [self, generation](Result<ChatClient::Reply> reply) {
            if (!self)
                return;
            if (!reply)
                return self->finish(generation, reply.error());
            // Putting the identifiers back and looking for leftovers read the whole reply.
            runToCompletion<Restored>(
                self,
                [generation, text = reply.value().text] {
                    // Without a redaction there is nothing to put back, and the reply passes
                    // through unchanged.
                    return generation->redaction ? generation->redaction->restore(text) : Restored{text, {}, {}};
                },
                [self, generation](Restored restored) {
                    // A stop while it was read drops the letter.
                    self->finish(generation, generation->task.isCancelled() ? Result<Restored>(Error::cancelled())
                                                                            : Result<Restored>(std::move(restored)));
                });
        });
}

// The common end of success, failure and cancellation. It takes the run out of the map, files the
// letter or reports why there is none, then passes the spinner on.
void DocumentWorkflow::finish(const std::shared_ptr<Generation>& generation, Result<Restored> restored) {
    generation->task.finish();
    // Compares the run itself, not just its id: after a Clear the same intent could be started
    // again, and the old run must not remove the new one's entry.
    if (m_running.value(generation->intent.id) != generation)
        return; // dropped with the patient's work
    m_running.remove(generation->intent.id);
    const ActionDefinition& action = generation->action;
    QStringList leftovers;
    // Trimmed before the test below, so a reply of nothing but whitespace counts as empty and is
    // reported as a failure.
    Result<QString> reply = restored ? Result<QString>(restored.value().text.trimmed()) : restored.error();
    if (reply) {
        leftovers = restored.value().leftovers;
        // An empty letter filed as a version would look like a written one.
        if (reply.value().isEmpty())
            reply = couldNotWrite(action, QStringLiteral("empty reply"));
    }
    if (reply) {
        const QString& text = reply.value();
        TranscriptVersion version;
        version.id = QUuid::createUuid();
        version.title = action.tabTitle(generation->intent.target);
        version.body = guards::replaceEmDashes(text);
        version.modelId = bedrockModelLabel(generation->request.modelId);
        version.createdAt = m_deps.clock->now();
        version.kind = action.id;
        m_session.appendVersion(version);
        m_session.setSelectedVersionId(version.id);
        (void)m_session.persistToHistory();
        // Only a filed letter dismisses its intent; after a failure or a stop it remains available
        // for another try.
        m_session.dismissIntents({generation->intent.id});
        m_session.logDebugEvent(
            QStringLiteral("Generated %1 (%2 chars)").arg(action.label).arg(graphemes::count(text)));
        // The warning is attached by version id, so it comes after the version has been appended.
        if (generation->redaction && generation->redaction->warning)
            m_session.setVersionWarning(version.id, *generation->redaction->warning);
        // Leftovers do not hold the letter back: it is already filed and saved, and the banner
        // carries the warning.
        if (!leftovers.isEmpty())
            m_session.setEnhanceError(CloudBoundText::leftoverWarning(leftovers));
    } else if (reply.error().isCancellation()) {
        // A stop leaves only a log line, since the error banner is for outcomes the clinician did
        // not ask for.
        m_session.logDebugEvent(QStringLiteral("Document generation stopped by user"));
    } else if (reply.error().detail == CloudBoundText::consentDeclinedDetail()) {
        // The chip stays: the clinician may still want the document, from here or after changing back end.
        m_session.setEnhanceError(couldNotWrite(action).message + QLatin1Char(' ') + reply.error().message);
        m_session.logDebugEvent(QStringLiteral("Document generation not sent: not confirmed"));
    } else {
        const Error& error = reply.error();
        // An error without a message of its own falls back to the general wording that names the
        // document.
        m_session.setEnhanceError(error.message.isEmpty() ? couldNotWrite(action).message : error.message);
        m_session.logDebugEvent(QStringLiteral("Document generation failed: ") + loggedError(error),
                                SessionStore::LogVisibility::inAppOnly);
        // Only the intent is remembered, so a resend builds its request again from the session as
        // it then is.
        if (CloudBoundText::isRefusal(error))
            m_refused = generation->intent;
    }

    // Only this run's own id is cleared; a generation still running takes the spinner back.
    if (m_session.generatingIntentId() != generation->intent.id)
        return;
    // With A and B running and B shown, B's end brings A forward. Had A ended first, the check
    // above would have returned, leaving B on view.
    if (m_running.isEmpty())
        m_session.setGeneratingIntentId(std::nullopt);
    else
        bringForward(m_running.begin().key());
}

// The id must be in m_running: a lookup that finds nothing gives a null pointer, and it is
// dereferenced here. The id and the task are set together so that the session's generation task
// belongs to the intent shown as running.
void DocumentWorkflow::bringForward(const QUuid& intentId) {
    m_session.setGeneratingIntentId(intentId);
    m_session.setTask(SessionStore::Workflow::generation, m_running.value(intentId)->task);
}

} // namespace vantrel
