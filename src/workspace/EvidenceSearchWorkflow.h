// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "records/DetectedIntent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

class CloudBoundText;
class SessionStore;

/**
 * The literature search of one literature-review request, kept per request in the session's evidence
 * searches: searching, then the parsed results or the failure to show. Each request has its own task
 * handle in the session, so reset, restore and a dismiss cancel every running search; a cancelled search
 * leaves no entry and writes nothing.
 *
 * With identifier redaction on, the question is checked on the machine before it leaves: one that holds
 * patient identifiers is not sent (the failure asks the clinician to edit it), and when the check cannot
 * run nothing is sent either.
 *
 * GUI thread. Everything passed in must outlive the workflow.
 */
class EvidenceSearchWorkflow : public QObject {
    Q_OBJECT

public:
    using Search = std::function<void(const QString& question, const CancelToken& token,
                                      std::function<void(Result<QString>)> done)>;

    struct Dependencies {
        /// Answers once whether an enterprise key or a stored sign-in exists.
        std::function<void(std::function<void(bool connected)>)> checkConnected;
        /// One search at the research service, answering with its text; cancelling ends it.
        Search search;
    };

    EvidenceSearchWorkflow(SessionStore& session, const CloudBoundText& cloudText, Dependencies dependencies,
                           QObject* parent = nullptr);

    /**
     * Searches `question`, or the request's target when none is given. A question that is missing or
     * blank fails at once, a search while not connected once the sign-in has answered; neither passes
     * through searching. A
     * search already running for the request is cancelled first, so a late answer never overwrites a newer one.
     * Returns the search's task (also kept in the session), empty when nothing was sent for.
     */
    Task run(const DetectedIntent& intent, const std::optional<QString>& question = std::nullopt);

    /// Hides the request: its id goes into the dismissed ones, its search is cancelled and its state removed.
    void dismiss(const QUuid& intentId);

    static QString noQuestionMessage();
    static QString notConnectedMessage();
    static QString holdsIdentifiersMessage();
    /// The question has name-like words, yet the on-device check found no person in it.
    static QString mayHoldANameMessage();

private:
    void checkAndSend(const QUuid& intentId, const QString& question, const Task& task);
    void send(const QUuid& intentId, const QString& question, const Task& task);
    void finish(const QUuid& intentId, const QString& question, const Task& task, Result<QString> answer);

    SessionStore& m_session;
    const CloudBoundText& m_cloudText;
    Dependencies m_dependencies;
};

} // namespace vantrel
