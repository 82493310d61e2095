// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/CommandCloudCall.h"
#include "commands/KnownDrugNames.h"
#include "commands/RowCommand.h"
#include "core/Async.h"
#include "editor/TextRange.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {

class LineEditSurface;
class PendingLineEdit;
class SessionStore;

/**
 * Applies a RowCommand to the lines it names, in place in the editor, as one undo step "Line Edit". An
 * instruction that only removes "[unclear]" markers is done locally; any other one sends the whole sentences
 * around the lines (the passage) to the Bedrock proxy, and the reply replaces the passage only after the
 * local checks: not empty by accident, no placeholder left in it, not much longer, no new number, no dose
 * dropped or changed unasked (RowEditCheck), and the note still holds the passage where it was. A reply that
 * changes what the instruction did not name (a negation, an action, a side, a word) is held in `pending` with
 * its question until the clinician applies or discards it.
 *
 * GUI thread only. Everything passed in must outlive the run.
 */
class RowEditRun {
public:
    static constexpr const char* modelId = "claude-haiku-4-5";

    /// `drugs`: the drug names an edit must keep where the instruction does not name them.
    RowEditRun(SessionStore& session, CommandCloudCall& cloudCall, PendingLineEdit& pending,
               KnownDrugNames drugs = KnownDrugNames());

    /**
     * Runs `command` on `edits` as the session's command `task`; `finished` is called once the run has ended
     * (at once for the local road and for refusals). `answer`: what the clinician chose for this send after a
     * refusal; the warning that goes with a pattern-only send is shown in the banner.
     */
    void run(const RowCommand& command, LineEditSurface* edits, const Task& task, std::function<void()> finished,
             RefusalAnswer answer = RefusalAnswer::none);

    /// "The edit came back empty. Nothing was changed."
    static QString emptyReplyMessage();
    /// The refusal of an edit that holds placeholders which were not put back, naming them.
    static QString leftoverPlaceholdersMessage(const QStringList& leftovers);
    /// The reply holds an explicitly empty passage: the model means to delete it.
    static bool holdsEmptyPassage(const QString& reply);

private:
    struct CloudEdit {
        RowCommand command;
        QString label;
        TextRange passageRange;
        QString passage;
        QString expectedNote;
        RefusalAnswer answer = RefusalAnswer::none;
    };

    void runLocally(LineEditSurface& edits, TextRange lines, const QString& note, const QString& label);
    void runInCloud(CloudEdit edit, QPointer<LineEditSurface> edits, const QString& focus, const Task& task,
                    std::function<void()> finished);
    /// False when the reply was refused by the local checks or could not be put in (the banner says why), or
    /// is held for the clinician.
    bool applyReply(const CloudEdit& edit, LineEditSurface* edits, const CommandCloudCall::Reply& restored);
    /// Replaces the passage with `edited` when the note still holds it; false with the banner saying why not.
    bool putIn(const CloudEdit& edit, LineEditSurface* edits, const QString& edited);
    bool isCurrent(const Task& task) const;

    SessionStore& m_session;
    CommandCloudCall& m_cloudCall;
    PendingLineEdit& m_pending;
    KnownDrugNames m_drugs;
};

} // namespace vantrel
