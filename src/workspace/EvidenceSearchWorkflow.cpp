// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/EvidenceSearchWorkflow.h"

#include "enhance/CloudBoundText.h"
#include "evidence/EvidenceAnswerParser.h"
#include "session/SessionStore.h"
#include "workspace/LoggedError.h"

#include <QPointer>

namespace vantrel {

namespace {

// Carries one literature search through four steps: run() settles the question and the connection,
// checkAndSend() puts the question to the privacy gate, send() asks the research service, and
// finish() files whatever came of it. The intent id, the question and the task pass from step to
// step inside the callbacks. What is shown and the task in charge are kept in the session under
// the intent id, so a late callback can tell whether its search still counts. Every path after the
// connection check has to end in finish(), which ends the task and takes it out of the session.
Error questionNotSentError() {
    return Error::failure(QStringLiteral("The question was not sent to Consensus: patient-identifier redaction is on, "
                                         "and the on-device check for names and addresses cannot run. Download the "
                                         "local model, or turn off redaction in Settings \u25B8 Privacy."),
                          CloudBoundText::notSentDetail());
}

} // namespace

EvidenceSearchWorkflow::EvidenceSearchWorkflow(SessionStore& session, const CloudBoundText& cloudText,
                                               Dependencies dependencies, QObject* parent)
    : QObject(parent), m_session(session), m_cloudText(cloudText), m_dependencies(std::move(dependencies)) {}

QString EvidenceSearchWorkflow::noQuestionMessage() {
    return QStringLiteral("Couldn't extract a searchable question from the dictation.");
}

QString EvidenceSearchWorkflow::notConnectedMessage() {
    return QStringLiteral("Connect your Consensus account in Settings \u25B8 Integrations to search the literature.");
}

QString EvidenceSearchWorkflow::mayHoldANameMessage() {
    return QStringLiteral("The question was not sent: it may hold a name the on-device check did not recognise. "
                          "Edit the question and search again.");
}

QString EvidenceSearchWorkflow::holdsIdentifiersMessage() {
    return QStringLiteral("The question was not sent: it holds patient identifiers. Edit them out of the question "
                          "and search again.");
}

Task EvidenceSearchWorkflow::run(const DetectedIntent& intent, const std::optional<QString>& question) {
    const QUuid intentId = intent.id;
    // Stopped before the question is looked at, so a blank new question still ends the older
    // search.
    m_session.cancelEvidenceTask(intentId);
    // A given question wins even when it is blank: an empty edit of a request whose target is
    // "statins" fails below and does not fall back to the target.
    const std::optional<QString> asked = question ? question : intent.target;
    // A blank question would only spend a search of the clinician's monthly allowance on nothing.
    if (!asked || asked->trimmed().isEmpty()) {
        m_session.setEvidenceSearch(intentId, EvidenceSearchState::failed(noQuestionMessage()));
        return {};
    }
    const Task task = Task::start();
    // Registered before the connection check, so a cancel through the session also reaches a
    // search that is still waiting for it. A check that answers at once must find the task
    // registered, or its clearing below would come too early and leave a finished task behind.
    m_session.setEvidenceTask(intentId, task);
    // The check takes neither a context object nor a token, so its callback has to find out for
    // itself whether the workflow still exists.
    QPointer<EvidenceSearchWorkflow> self(this);
    m_dependencies.checkConnected([self, intentId, asked = *asked, task](bool connected) {
        if (!self || task.isCancelled())
            return; // reset, restored, dismissed or searched again meanwhile
        if (!connected) {
            task.finish();
            self->m_session.setEvidenceTask(intentId, Task());
            self->m_session.setEvidenceSearch(intentId, EvidenceSearchState::failed(notConnectedMessage()));
            return;
        }
        // Set only once the connection is confirmed; from here on finish() has to replace or
        // remove this state.
        self->m_session.setEvidenceSearch(intentId, EvidenceSearchState::searching());
        self->checkAndSend(intentId, asked, task);
    });
    return task;
}

// The gate only judges the question here: its prepared text is never used, and the question goes
// out as written or not at all.
void EvidenceSearchWorkflow::checkAndSend(const QUuid& intentId, const QString& question, const Task& task) {
    // Through the privacy entry point even with both switches off: the clinician's consent is asked there.
    CloudBoundText::Options options;
    options.destination = {CloudService::researchService, {SentContent::question}, false};
    m_cloudText.prepare(question, options, {}, this, task.token(),
                        [this, intentId, question, task](Result<CloudBoundText::Prepared> prepared) {
                            if (!prepared) {
                                const Error& error = prepared.error();
                                // The narrower refusal is tested first because it has its own
                                // advice, to edit the question. Errors that are no refusal pass
                                // through unchanged, so finish() can still recognise a
                                // cancellation.
                                if (CloudBoundText::isUnfoundNamesRefusal(error))
                                    return finish(intentId, question, task, Error::failure(mayHoldANameMessage()));
                                return finish(intentId, question, task,
                                              CloudBoundText::isRefusal(error) ? questionNotSentError() : error);
                            }
                            // A question with anything redacted is stopped here, not sent in its
                            // redacted form.
                            if (prepared.value().redactedAnything())
                                return finish(intentId, question, task, Error::failure(holdsIdentifiersMessage()));
                            send(intentId, question, task);
                        });
}

void EvidenceSearchWorkflow::send(const QUuid& intentId, const QString& question, const Task& task) {
    m_dependencies.search(question, task.token(), [this, intentId, question, task](Result<QString> answer) {
        finish(intentId, question, task, std::move(answer));
    });
}

// The task is finished first, whatever the outcome. Then a replaced search leaves the session
// alone, a cancelled one clears its spinner, a failed one shows its message and a good one its
// papers.
void EvidenceSearchWorkflow::finish(const QUuid& intentId, const QString& question, const Task& task,
                                    Result<QString> answer) {
    task.finish();
    // There are three cases: this task is registered and is taken out, another one is and keeps
    // its state, or none is. The last goes on, so that a cancelled search can still clear up after
    // itself.
    const Task registered = m_session.evidenceTask(intentId);
    if (registered == task)
        m_session.setEvidenceTask(intentId, Task());
    else if (!registered.isEmpty())
        return; // a newer search of this request owns its state

    // A cancel shows either as the error or only on the task, when the answer was already on its
    // way; both count.
    const bool cancelledError = !answer && answer.error().isCancellation();
    if (cancelledError)
        m_session.logDebugEvent(QStringLiteral("Evidence search stopped by user"));
    if (cancelledError || task.isCancelled()) {
        // Dropped, so an interrupted search leaves no spinner behind.
        const std::optional<EvidenceSearchState> state = m_session.evidenceSearch(intentId);
        // Only a spinner is removed. If run() was called again with a blank question, it has
        // cancelled this search and stored a failure, which must stay.
        if (state && state->kind == EvidenceSearchState::Kind::searching)
            m_session.removeEvidenceSearch(intentId);
        return;
    }
    if (!answer) {
        const Error& error = answer.error();
        // An error without a message gets a general one, so a failure is never shown blank.
        const QString message = error.message.isEmpty() ? QStringLiteral("Evidence search failed.") : error.message;
        m_session.setEvidenceSearch(intentId, EvidenceSearchState::failed(message));
        // The service's reply may echo the question: in-app log only.
        m_session.logDebugEvent(QStringLiteral("Evidence search failed: ") + loggedError(error),
                                SessionStore::LogVisibility::inAppOnly);
        return;
    }
    const EvidenceSearchResult result = EvidenceAnswerParser::parse(question, answer.value());
    m_session.setEvidenceSearch(intentId, EvidenceSearchState::results(result));
    // This entry quotes the question, hence in-app only as well.
    m_session.logDebugEvent(QStringLiteral("Consensus: ") + QString::number(result.papers.size()) +
                                QStringLiteral(" papers for \"") + question + QLatin1Char('"'),
                            SessionStore::LogVisibility::inAppOnly);
}

// The state goes whatever its kind, results and failures included. A finish() that arrives later
// finds its task cancelled and sets no state.
void EvidenceSearchWorkflow::dismiss(const QUuid& intentId) {
    m_session.dismissIntents({intentId});
    m_session.cancelEvidenceTask(intentId);
    m_session.removeEvidenceSearch(intentId);
}

} // namespace vantrel
