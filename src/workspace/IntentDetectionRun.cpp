// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IntentDetectionRun.h"

#include "actions/ActionStore.h"
#include "actions/IntentDetector.h"
#include "actions/IntentPrompt.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "workspace/IntentPlanRefresh.h"
#include "workspace/LoggedError.h"

#include <QPointer>

namespace vantrel {

// Looks for intents in a text, with at most one run current at a time. detectIntents() follows the
// session's plan to the on-device or the cloud path, while downloadIntentModel() always takes the
// on-device one. Both open a run with begin(), and its result comes back to a finish method that
// closes it with end(). Callbacks hold their own run and compare it with m_current: a run that has
// been replaced may finish its task but must not touch the session, whose detecting flag and
// status line belong to the current run.
struct IntentDetectionRun::Run {
    Task task = Task::start();
};

IntentDetectionRun::IntentDetectionRun(SessionStore& session, const ActionStore& actions,
                                       const CloudBoundText& cloudText, Paths paths, QObject* parent)
    : QObject(parent), m_session(session), m_actions(actions), m_cloudText(cloudText), m_paths(std::move(paths)) {
    // A Clear or restore ends the run the way a newer one would.
    m_session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, this, [this] { supersede(); });
}

// The prompt is built from the actions passed in, so a change to the actions during a run does not
// affect that run.
IntentExtraction IntentDetectionRun::extraction(const QList<ActionDefinition>& actions) {
    return {IntentPrompt::systemPrompt(actions), &IntentDetector::parse};
}

// Does nothing when no run is current. The local copy keeps the run alive while end() resets
// m_current.
void IntentDetectionRun::supersede() {
    // The run before read an older text: it must not write its intents over the next one's.
    if (const std::shared_ptr<Run> previous = m_current) {
        previous->task.cancel();
        end(previous);
    }
}

// The older run is closed first because end() clears the same detecting flag that is set here. The
// skipped note is cleared too, so it only ever speaks of the latest run.
std::shared_ptr<IntentDetectionRun::Run> IntentDetectionRun::begin() {
    supersede();
    m_current = std::make_shared<Run>();
    m_session.setTask(SessionStore::Workflow::intent, m_current->task);
    m_session.setIsDetectingIntents(true);
    m_session.setIntentsSkipped(std::nullopt);
    return m_current;
}

QString IntentDetectionRun::skippedForPrivacy() {
    return QStringLiteral("Referrals and follow-ups were not looked for: the privacy check could not run in full, "
                          "and a send with pattern-only redaction covers only the note it was chosen for.");
}

QString IntentDetectionRun::skippedAsDeclined() {
    return QStringLiteral("Referrals and follow-ups were not looked for: the dictation was not to be sent to the "
                          "cloud service that finds them.");
}

// Returns whether the run was still the current one, which tells the caller if it may write to the
// session. A second call for the same run finishes the task again, changes nothing else and
// returns false.
bool IntentDetectionRun::end(const std::shared_ptr<Run>& run) {
    run->task.finish();
    if (run != m_current)
        return false;
    m_current.reset();
    m_session.setIsDetectingIntents(false);
    m_session.setPrivacyPipelineStatus(std::nullopt);
    return true;
}

// Drops labels that arrive after the run has ended or been replaced; they would otherwise bring
// back a status line that end() has cleared.
IntentDetectionRun::Progress IntentDetectionRun::progressRelay(const std::shared_ptr<Run>& run) {
    QPointer<IntentDetectionRun> self(this);
    return [self, run](const QString& label) {
        if (self && run == self->m_current)
            self->m_session.setPrivacyPipelineStatus(QStringLiteral("Action detection \u00B7 ") + label);
    };
}

Task IntentDetectionRun::detectIntents(const QString& text) {
    // Done before the plan is read, because the early returns below start no run and would leave
    // one on the older text going. The call inside begin() then finds nothing to end.
    supersede();
    refreshIntentPlan(m_session);
    const IntentPlan plan = m_session.intentPlan();
    switch (plan.kind) {
    case IntentPlan::Kind::offerModelDownload:
        m_session.logDebugEvent(QStringLiteral("Intent detection: on-device model not downloaded; offering"));
        // Nothing is fetched here; that waits for downloadIntentModel().
        return {};
    case IntentPlan::Kind::unavailable:
        m_session.logDebugEvent(QStringLiteral("Intent detection unavailable: ") + plan.reason);
        return {};
    case IntentPlan::Kind::onDevice:
    case IntentPlan::Kind::cloud:
        break;
    }

    // The run has to be current before a path is called, or a callback that answers at once would
    // be taken for a replaced one.
    const std::shared_ptr<Run> run = begin();
    const IntentExtraction extracting = extraction(m_actions.enabledActions());
    if (plan.kind == IntentPlan::Kind::onDevice) {
        QPointer<IntentDetectionRun> self(this);
        m_paths.onDevice(text, extracting, progressRelay(run), run->task.token(),
                         [self, run](Result<QList<DetectedIntent>> result) {
                             if (self)
                                 self->finishDetection(run, result);
                         });
    } else {
        sendToCloud(run, text, extracting);
    }
    return run->task;
}

// Sends the prepared text, never the text itself, and gives the path a parser that restores the
// reply. A refusal ends the run here with a note in the session; other failures go through
// finishDetection().
void IntentDetectionRun::sendToCloud(const std::shared_ptr<Run>& run, const QString& text,
                                     const IntentExtraction& extracting) {
    QPointer<IntentDetectionRun> self(this);
    Done done = [self, run](Result<QList<DetectedIntent>> result) {
        if (self)
            self->finishDetection(run, result);
    };
    // Through the privacy entry point even with both switches off: the clinician's consent is asked there.
    CloudBoundText::Options options;
    options.destination = {CloudService::bedrockProxy, {SentContent::dictation}, true};
    m_cloudText.prepare(
        text, options, progressRelay(run), this, run->task.token(),
        [self, run, text, extracting, done](Result<CloudBoundText::Prepared> prepared) {
            if (!self)
                return;
            if (!prepared) {
                const Error& error = prepared.error();
                // A declined consent counts as a refusal here, as both mean that the text was not
                // sent. A cancellation is sorted out first, so stopping a run leaves no note about
                // privacy.
                const bool refused =
                    CloudBoundText::isRefusal(error) || error.detail == CloudBoundText::consentDeclinedDetail();
                if (error.isCancellation() || !refused)
                    return done(error);
                // Nobody asked for this run, so there is no one to offer a pattern-only send to; a send allowed
                // once was for the note alone. The window says what was not done.
                if (self->end(run)) {
                    self->m_session.setIntentsSkipped(error.detail == CloudBoundText::consentDeclinedDetail()
                                                          ? skippedAsDeclined()
                                                          : skippedForPrivacy());
                    self->m_session.logDebugEvent(QStringLiteral("Intent detection skipped: ") + error.detail);
                }
                return;
            }
            // Shared because the parser outlives this callback and, as a std::function, has to be
            // copyable; const because it is only read from the worker.
            auto restoring = std::make_shared<const CloudBoundText::Prepared>(std::move(prepared).value());
            // Evidence is checked against what the clinician said, so the reply is restored before it is read (both
            // on the path's worker).
            const IntentExtraction restored{extracting.systemPrompt, [restoring, text, parse = extracting.parse](
                                                                         const QString& reply, const QString&) {
                                                // The second argument is left unused: the path knows
                                                // only the prepared text, so the captured original
                                                // takes its place. Evidence naming a patient would
                                                // not be found in a redacted text.
                                                return parse(restoring->restore(reply).text, text);
                                            }};
            self->m_paths.cloud(restoring->text, restored, {}, run->task.token(), done);
        });
}

// Only a success sets the intents: an empty list replaces the earlier ones with nothing, while a
// failed or cancelled run does not touch them.
void IntentDetectionRun::finishDetection(const std::shared_ptr<Run>& run, const Result<QList<DetectedIntent>>& result) {
    if (run != m_current) {
        run->task.finish();
        return;
    }
    if (result.ok()) {
        // An answer that arrives after a cancel is dropped without a word.
        if (!run->task.isCancelled()) {
            m_session.setDetectedIntents(result.value());
            m_session.logDebugEvent(QStringLiteral("Intent detection: %1 intent(s), %2 actionable")
                                        .arg(result.value().size())
                                        .arg(IntentDetector::actionableIntents(result.value()).size()));
        }
    } else if (result.error().isCancellation()) {
        m_session.logDebugEvent(QStringLiteral("Intent detection stopped by user"));
    } else {
        // The reader's error quotes the reply, which may quote the dictation.
        m_session.logDebugEvent(QStringLiteral("Intent detection failed: ") + loggedError(result.error()),
                                SessionStore::LogVisibility::inAppOnly);
    }
    // Closed last, so the detecting flag drops only once the intents are in place.
    end(run);
}

// Runs a whole detection on the displayed transcript through the on-device path, whatever the plan
// says, so a successful download brings the intents with it.
Task IntentDetectionRun::downloadIntentModel() {
    const std::shared_ptr<Run> run = begin();
    QPointer<IntentDetectionRun> self(this);
    m_paths.onDevice(m_session.displayTranscript(), extraction(m_actions.enabledActions()), progressRelay(run),
                     run->task.token(), [self, run](Result<QList<DetectedIntent>> result) {
                         if (self)
                             self->finishDownload(run, result);
                     });
    return run->task;
}

// Unlike finishDetection(), this shows a failure as the session's error, because the run was asked
// for.
void IntentDetectionRun::finishDownload(const std::shared_ptr<Run>& run, const Result<QList<DetectedIntent>>& result) {
    if (run != m_current) {
        run->task.finish();
        return;
    }
    if (result.ok()) {
        // A cancel that came too late to stop the answer still keeps its intents out.
        if (!run->task.isCancelled())
            m_session.setDetectedIntents(result.value());
    } else if (result.error().isCancellation()) {
        m_session.logDebugEvent(QStringLiteral("Intent model download stopped by user"));
    } else {
        m_session.setEnhanceError(QStringLiteral("Couldn't prepare the on-device intent model: ") +
                                  result.error().message);
        m_session.logDebugEvent(QStringLiteral("Intent model download failed: ") + loggedError(result.error()),
                                SessionStore::LogVisibility::inAppOnly);
    }
    // The model may be on disk now: the offer to fetch it goes away without waiting for the next enhance.
    refreshIntentPlan(m_session);
    end(run);
}

} // namespace vantrel
