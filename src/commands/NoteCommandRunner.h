// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/CommandCloudCall.h"
#include "commands/LineEditSurface.h"
#include "commands/PendingLineEdit.h"
#include "commands/RowEditRun.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "enhance/ApiKey.h"
#include "enhance/ChatClient.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vantrel {

class CloudBoundText;
class SessionStore;
class Settings;

/**
 * Runs the instruction of the note command terminal on the focused note. An instruction that names lines goes
 * to the line edit (RowEditRun); any other one sends the note, the instruction, the dictation and the enabled
 * context snippets to the Bedrock proxy, and the reply becomes a new selected version of kind "command",
 * saved to the history. Note commands use the Bedrock proxy whatever back end enhance uses.
 *
 * Each run is one Task in the session's command slot. Its status lines, streamed text and result are written
 * only while that task is still the session's command task, so a run that ended, was cancelled or was dropped
 * by a session reset never writes into a later one; what a run dropped that way showed is cleared when the
 * session cancels it. Every outcome goes into the session.
 *
 * GUI thread only. Everything passed in must outlive the runner.
 */
class NoteCommandRunner : public QObject {
    Q_OBJECT

public:
    static constexpr double temperature = 0.2;

    /**
     * `secrets` is asked for "bedrock-api-key" at every run; the text of every run goes out through `cloudText`.
     * `drugs`: the drug names a line edit must keep (the application's lexicon).
     */
    NoteCommandRunner(SessionStore& session, Settings& settings, const CloudBoundText& cloudText, SecretLookup secrets,
                      KnownDrugNames drugs = KnownDrugNames(), const Clock& clock = Clock::system(),
                      QObject* parent = nullptr);

    /**
     * Runs the session's instruction; `edits` is the editor a line edit works in (may be null). The task is
     * stored in the session's command slot and returned. Nothing starts when the trimmed instruction is empty
     * or a command already runs; the returned task is then empty.
     */
    Task start(LineEditSurface* edits);
    /// The run button: cancels the running command (it ends itself), else starts one.
    void runOrCancel(LineEditSurface* edits);
    /**
     * Runs the command the privacy check last refused again, allowing the fixed patterns' redaction alone this
     * once (the version or banner then warns). False when none is pending: another message in the banner, an
     * Enhance, a new command, a Clear or restore takes the offer back.
     */
    bool sendRefusedWithPatternOnly();
    /// The same, with the words that look like names hidden as well (the refusal for them offers it).
    bool sendRefusedWithNameLikeWordsHidden();
    /// The line edit held for the clinician to apply or discard; a new command, a Clear or a restore withdraws it.
    PendingLineEdit& pendingLineEdit() { return m_pendingLineEdit; }

private:
    struct Refused {
        QString instruction;
        QPointer<LineEditSurface> edits;
        QString message; ///< the refusal shown in the banner
    };

    Task run(const QString& instruction, LineEditSurface* edits, RefusalAnswer answer);
    void runWholeNote(const QString& instruction, const Task& task, RefusalAnswer answer);
    /// Runs the refused command again with `answer`; false when none is pending.
    bool sendRefusedAgain(RefusalAnswer answer, const QString& logLine);
    /// Files the restored reply as the new version, or reports why there is none.
    void finishWholeNote(const Task& task, const QString& instruction, Result<CommandCloudCall::Reply> reply);
    /// Keeps a refused run for the pattern-only offer, once its refusal is in the banner.
    void keepIfRefused(const QString& instruction, LineEditSurface* edits);
    bool isCurrent(const Task& task) const;
    void endRun(const Task& task);
    /// The running flag, status line and streamed text a run shows (a line edit shows the first two).
    void clearShownRun();

    SessionStore& m_session;
    const Clock& m_clock;
    ChatClient m_client;
    CommandCloudCall m_cloudCall;
    PendingLineEdit m_pendingLineEdit;
    RowEditRun m_rowEdit;
    std::optional<Refused> m_refused;
};

} // namespace vantrel
