// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "core/Async.h"
#include "core/Result.h"
#include "enhance/IntentExtraction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

class ActionStore;
class CloudBoundText;
class SessionStore;

/**
 * The workspace's intent detection: after each enhance it reads the dictation for what the clinician said
 * they will do, on the local utility model or the Bedrock proxy as the session's plan says, and keeps the
 * intents in the session; on the clinician's request it fetches the local model and reads the live
 * transcript with it.
 *
 * Starting a run cancels the one before, and a run that has been superseded or cancelled never writes its
 * intents, so stale intents never overwrite newer ones. With "vantrel.privacy.redactPII" on, the cloud path
 * sends the redacted text and reads the restored reply against the original text; when the on-device check
 * for identifiers cannot run, the run is skipped with a log line (nothing is offered: it runs by itself).
 * The cloud path waits for the session's consent to send to the proxy when the clinician chose another
 * back end; declined once in the session, it is skipped without asking again.
 *
 * Log lines that may quote the dictation (a failed reply) stay in the in-app log. GUI thread; everything
 * passed in must outlive the run.
 */
class IntentDetectionRun : public QObject {
    Q_OBJECT

public:
    using Progress = std::function<void(const QString& label)>;
    using Done = std::function<void(Result<QList<DetectedIntent>>)>;
    /// One model path: finds the extraction's intents in `text`; answers once, on the GUI thread.
    using Detect = std::function<void(const QString& text, const IntentExtraction& extraction, Progress progress,
                                      const CancelToken& token, Done done)>;

    struct Paths {
        Detect onDevice; ///< the local utility model, fetched first when it is not on disk
        Detect cloud;    ///< the Bedrock proxy with the intent model
    };

    IntentDetectionRun(SessionStore& session, const ActionStore& actions, const CloudBoundText& cloudText, Paths paths,
                       QObject* parent = nullptr);

    /// Detects intents in `text` (the dictation an enhance ran on) where the refreshed plan says. Returns the
    /// run's task, or an empty one when the plan runs nothing.
    Task detectIntents(const QString& text);
    /// Fetches the local model when needed and detects intents in the live transcript with it.
    Task downloadIntentModel();

    /// The prompt of `actions` with the parser of its reply.
    static IntentExtraction extraction(const QList<ActionDefinition>& actions);
    /// Said in the window when the privacy check kept the dictation from the cloud's detection, and when the
    /// clinician declined to send it there.
    static QString skippedForPrivacy();
    static QString skippedAsDeclined();

private:
    struct Run;
    void supersede();
    std::shared_ptr<Run> begin();
    void sendToCloud(const std::shared_ptr<Run>& run, const QString& text, const IntentExtraction& extraction);
    Progress progressRelay(const std::shared_ptr<Run>& run);
    void finishDetection(const std::shared_ptr<Run>& run, const Result<QList<DetectedIntent>>& result);
    void finishDownload(const std::shared_ptr<Run>& run, const Result<QList<DetectedIntent>>& result);
    /// Clears the flags, unless a newer run has taken over; false when it has.
    bool end(const std::shared_ptr<Run>& run);

    SessionStore& m_session;
    const ActionStore& m_actions;
    const CloudBoundText& m_cloudText;
    Paths m_paths;
    std::shared_ptr<Run> m_current;
};

} // namespace vantrel
