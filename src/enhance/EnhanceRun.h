// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "enhance/EnhanceEntryPoint.h"
#include "enhance/EnhanceResponse.h"
#include "enhance/MedicationReview.h"
#include "enhance/SmartEditChain.h"
#include "records/CorrespondenceRecipient.h"
#include "records/PatientIdentity.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace vantrel {

class EnhanceEstimator;
class EnhanceProviderRegistry;
class PromptStore;
class SessionStore;

/**
 * The Enhance workflow: turns the session's transcript into a new selected version through the back end
 * the prompt or the session names, reporting status, estimate, streamed text and log lines through the
 * session. The workspace's Enhance button calls start(); its cancel button cancels the session's enhance
 * task, which keeps the previous versions. A run dropped by a Clear or restore writes nothing more, and what
 * it showed is cleared when the session cancels it. A cloud run still waiting for its answer at its deadline is
 * cancelled and fails, whatever its back end is still sending. An on-device run may take as long as it works
 * (a first run downloads the model; a slow processor reads a long prompt for many minutes): it is cancelled
 * and fails only when its back end reported no progress (EnhanceRequest::onProgress, a stage text or a partial
 * text) for the stall limit, by the run's clock.
 *
 * Passes of neighbouring subsystems are reached through `Neighbours`; unset, each does nothing: no text
 * replacements, no saved corrections in the prompt and no rules over the reply (no receipt), no medication
 * advisory, cross-check or tag pass, a letter body without letterhead, no intent detection.
 *
 * GUI thread only. Every collaborator must outlive the run object.
 */
class EnhanceRun : public QObject, public EnhanceEntryPoint {
    Q_OBJECT

public:
    struct Neighbours {
        /// The transcript with the text replacements applied, and how many were made.
        std::function<std::pair<QString, int>(const QString&)> applyTextReplacements;
        /// Starts intent detection over the dictation; returns its task.
        std::function<Task(const QString& dictation)> detectIntents;
        /// The enabled smart edits in the scope of the prompt with this id.
        std::function<std::unique_ptr<SmartEditChain>(const QString& promptId)> smartEdits;
        /// The medication checks over the dictation; asked only for the on-device back ends.
        std::function<std::unique_ptr<MedicationReview>(const QString& dictation)> reviewMedications;
        /// Starts the tag pass of the local model over the dictation for one new version; returns its task.
        std::function<Task(const QUuid& versionId, const QString& dictation)> tagMedications;
        /// The complete letter around `body`, which it holds trimmed of white space and line breaks at both
        /// ends and otherwise as given: date, recipient block, salutation, patient line, body, closing,
        /// the clinician's signature block and the copy line.
        std::function<QString(const QString& body, const CorrespondenceRecipient& recipient,
                              const std::optional<PatientIdentity>& patient, const QStringList& ccList,
                              const QDate& date)>
            assembleLetter;
    };

    EnhanceRun(SessionStore& session, EnhanceProviderRegistry& registry, EnhanceEstimator& estimator,
               PromptStore& prompts, Neighbours neighbours = {}, const Clock& clock = Clock::system(),
               QObject* parent = nullptr);

    /// Starts one enhance and stores its task as the session's enhance task. A refused run ends at once; while
    /// the session's enhance task runs, nothing starts and that task is returned.
    Task start() override;
    /// start(), allowing this one run to go to a cloud back end with pattern-only redaction when the
    /// on-device identifier check cannot run (the clinician's explicit choice; the response warns).
    Task startWithPatternOnlyRedaction();
    /// start(), hiding for this one run the words that look like names as well, when the on-device check finds
    /// no person in a text that holds them (the refusal's first way on).
    Task startWithNameLikeWordsHidden();

    /// "The model returned an empty reply…": an empty note is never filed as a version.
    static Error emptyReplyError();
    /// "<back end> took longer than <deadline> to answer…": the run was stopped and nothing filed.
    static Error tooSlowError(EnhanceProviderID backEnd, std::chrono::milliseconds deadline);

    /// "The on-device model made no progress for <limit>…": the run was stopped and nothing filed.
    static Error stalledError(EnhanceProviderID backEnd, std::chrono::milliseconds limit);

    /// How long one cloud run may take in all, however steadily its back end keeps sending (tests shorten it).
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    /// How long an on-device run may go without progress, and how often that is looked at (tests look often).
    void setStallLimit(std::chrono::milliseconds limit, std::chrono::milliseconds checkEvery) {
        m_stallLimit = limit;
        m_stallCheckInterval = checkEvery;
    }

private:
    struct Run;
    QString assembleSystemPrompt(Run& run);
    /// Fails a cloud run still unanswered at the deadline, or an on-device run that stopped making progress.
    void watch(const std::shared_ptr<Run>& run);
    void finishSuccess(const std::shared_ptr<Run>& run, const EnhanceResponse& response);
    /// Stores the receipt of the new version: `note` is the rules' output as it stands in the body.
    void fileReceipt(const Run& run, const QUuid& versionId, const QString& source, const QString& note,
                     const QList<SmartEditReceiptEntry>& entries);
    void checkMedications(const Run& run, EnhanceProviderID answered, const QUuid& versionId, const QString& note);
    void finishFailure(const std::shared_ptr<Run>& run, const Error& error);
    /// Clears what the run showed and finishes its task.
    void endRun(const std::shared_ptr<Run>& run);
    /// What a run shows: cleared when it ends, and when the session cancels it with the patient's work.
    void clearShownRun();
    double secondsSince(const QDateTime& start) const;

    SessionStore& m_session;
    EnhanceProviderRegistry& m_registry;
    EnhanceEstimator& m_estimator;
    PromptStore& m_prompts;
    Neighbours m_neighbours;
    const Clock& m_clock;
    /// The run whose answer is awaited; none once it ended or a Clear or restore dropped it.
    std::shared_ptr<Run> m_current;
    bool m_patternOnlyRedactionOnce = false; ///< set only during startWithPatternOnlyRedaction()
    bool m_hideNameLikeWordsOnce = false;    ///< set only during startWithNameLikeWordsHidden()
    /// Past the cloud clients' own deadlines (at most 10 minutes), whose failure then comes first.
    std::chrono::milliseconds m_deadline = std::chrono::minutes(12);
    /// A slow processor reads a long prompt in steps of a few hundred tokens, each well within this.
    std::chrono::milliseconds m_stallLimit = std::chrono::minutes(5);
    std::chrono::milliseconds m_stallCheckInterval = std::chrono::seconds(5);
};

} // namespace vantrel
