// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"
#include "enhance/CloudBoundText.h"
#include "records/DetectedIntent.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace vantrel {

class ActionStore;
class ChatClient;
class ClinicianProfileStore;
class CloudBoundText;
class SessionStore;
struct ActionDefinition;

/**
 * Turns one detected intent into a new, selected note version according to its action: a document written
 * by the Bedrock proxy from the action's generation prompt, a checklist of every will-do intent of the
 * action, or, for a search action, the evidence search. An intent whose action is gone or disabled does
 * nothing.
 *
 * Every request asks the session's consent first (CloudBoundText's gate): while an on-device back end is
 * selected, a document the clinician does not allow to leave is not written, its intent stays offered and
 * the session's error says why.
 *
 * A document is written from the newest note version (never a generated document), the live transcript,
 * every cart snippet and the clinician's letterhead. With "vantrel.privacy.redactPII" on, all of it is
 * redacted before it leaves and the reply restored; when the on-device identifier check cannot run, the
 * generation stops with the privacy refusal as the session's error, and sendRefusedWithPatternOnly() is
 * the clinician's one-off permission to send that document with the fixed patterns alone.
 *
 * Each intent has at most one generation: asking again while it runs brings that run forward (its id
 * becomes the session's generatingIntentId and its task the generation task) instead of starting another,
 * and a run clears generatingIntentId only when it holds its own intent. An empty reply is an error.
 *
 * GUI thread; the pre-pass and the restore of the reply run on a worker. Everything passed in must outlive the
 * workflow.
 */
class DocumentWorkflow : public QObject {
    Q_OBJECT

public:
    /// The literature search for an intent, with a query that replaces its target when given.
    using EvidenceSearch = std::function<Task(const DetectedIntent& intent, const std::optional<QString>& query)>;

    struct Dependencies {
        SessionStore* session = nullptr;
        const ActionStore* actions = nullptr;
        const ClinicianProfileStore* profile = nullptr;
        const CloudBoundText* cloudText = nullptr;
        ChatClient* client = nullptr;
        SecretLookup secrets; ///< asked for "bedrock-api-key" at every generation
        /// runEvidenceSearch: search actions do nothing while it is unset.
        EvidenceSearch runEvidenceSearch;
        const Clock* clock = &Clock::system();
    };

    explicit DocumentWorkflow(Dependencies dependencies, QObject* parent = nullptr);

    /// Produces the intent's document; returns the task of its generation or search, empty when nothing runs.
    Task generateDocument(const DetectedIntent& intent);
    /// Sends the document whose generation was last refused for privacy again, allowing the fixed patterns
    /// alone this once; false when no refusal is pending (an enhance started since takes it back).
    bool sendRefusedWithPatternOnly();
    /// The same, with the words that look like names hidden as well (the refusal for them offers it).
    bool sendRefusedWithNameLikeWordsHidden();

private:
    struct Generation;
    Task writeDocument(const DetectedIntent& intent, const ActionDefinition& action, RefusalAnswer answer);
    bool sendRefusedAgain(RefusalAnswer answer);
    void writeChecklist(const ActionDefinition& action);
    void send(const std::shared_ptr<Generation>& generation, const QString& key);
    using Restored = CloudBoundText::Prepared::Restored;
    /// Files the restored reply, or says why there is none. GUI thread.
    void finish(const std::shared_ptr<Generation>& generation, Result<Restored> restored);
    void bringForward(const QUuid& intentId);

    Dependencies m_deps;
    SessionStore& m_session;
    QHash<QUuid, std::shared_ptr<Generation>> m_running; ///< by intent id
    std::optional<DetectedIntent> m_refused;
};

} // namespace vantrel
