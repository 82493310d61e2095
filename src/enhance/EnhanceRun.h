// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "enhance/EnhanceEntryPoint.h"
#include "enhance/EnhanceResponse.h"

#include <QObject>
#include <QString>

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
 * task, which keeps the previous versions.
 *
 * Passes of subsystems that arrive later are reached through `Neighbours`; unset, each does nothing (no
 * text replacements, no intent detection).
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
    };

    EnhanceRun(SessionStore& session, EnhanceProviderRegistry& registry, EnhanceEstimator& estimator,
               PromptStore& prompts, Neighbours neighbours = {}, const Clock& clock = Clock::system(),
               QObject* parent = nullptr);

    /// Starts one enhance and stores its task as the session's enhance task. A refused run ends at once.
    Task start() override;

    /// "The model returned an empty reply…": an empty note is never filed as a version.
    static Error emptyReplyError();

private:
    struct Run;
    void finishSuccess(const std::shared_ptr<Run>& run, const EnhanceResponse& response);
    void finishFailure(const std::shared_ptr<Run>& run, const Error& error);
    void cleanUp(const std::shared_ptr<Run>& run);
    double secondsSince(const QDateTime& start) const;

    SessionStore& m_session;
    EnhanceProviderRegistry& m_registry;
    EnhanceEstimator& m_estimator;
    PromptStore& m_prompts;
    Neighbours m_neighbours;
    const Clock& m_clock;
};

} // namespace vantrel
