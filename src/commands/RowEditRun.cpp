// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowEditRun.h"

#include "commands/CommandCloudCall.h"
#include "commands/LineEditSurface.h"
#include "commands/NoteCommandPrompts.h"
#include "commands/PassageRanges.h"
#include "commands/PendingLineEdit.h"
#include "commands/RowEditCheck.h"
#include "commands/SelectedNote.h"
#include "core/Graphemes.h"
#include "enhance/FidelityGuards.h"
#include "session/SessionStore.h"

#include <algorithm>
#include <utility>

namespace vantrel {

// Carries a parsed line command through to a change in the note, or to a message saying why
// nothing changed. run() finds the lines, then either removes [unclear] markers on the spot or
// sends the surrounding sentences to the model. applyReply() checks what comes back and passes it
// to putIn(), or leaves it with the pending edit until the clinician decides. The note's text is
// kept from the start and its passage compared again just before writing, since the note may
// change in between. The session, cloud call and pending edit are held by reference and must
// outlive this object.
RowEditRun::RowEditRun(SessionStore& session, CommandCloudCall& cloudCall, PendingLineEdit& pending,
                       KnownDrugNames drugs)
    : m_session(session), m_cloudCall(cloudCall), m_pending(pending), m_drugs(std::move(drugs)) {}

QString RowEditRun::emptyReplyMessage() { return QStringLiteral("The edit came back empty. Nothing was changed."); }

QString RowEditRun::leftoverPlaceholdersMessage(const QStringList& leftovers) {
    return QStringLiteral("The edit came back with placeholders that were not put back (%1), so a name or detail "
                          "would be missing. Nothing was changed.")
        .arg(leftovers.join(QStringLiteral(", ")));
}

// Tells a deliberate deletion from a missing answer, as both leave no edited text. "<passage>
// </passage>" is a deletion; an empty reply, or one that breaks off before the closing tag, is
// not.
bool RowEditRun::holdsEmptyPassage(const QString& reply) {
    const QString open = QStringLiteral("<passage>");
    const qsizetype start = reply.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype end = reply.indexOf(QStringLiteral("</passage>"), start + open.size());
    return end >= 0 && reply.sliced(start + open.size(), end - start - open.size()).trimmed().isEmpty();
}

// A call's answer can arrive after another command has begun; comparing tasks tells whether it
// still belongs to the session's present one.
bool RowEditRun::isCurrent(const Task& task) const { return m_session.task(SessionStore::Workflow::command) == task; }

void RowEditRun::run(const RowCommand& command, LineEditSurface* edits, const Task& task,
                     std::function<void()> finished, RefusalAnswer answer) {
    const QString label = command.lineLabel();
    if (command.instruction.isEmpty()) {
        m_session.setEnhanceError(QStringLiteral("Say what to change on ") + label + QLatin1Char('.'));
        return finished();
    }
    // With no version selected the text is the transcript, which is not edited by line while
    // recording goes on.
    if (!SelectedNote::version(m_session) && m_session.isRecording()) {
        m_session.setEnhanceError(QStringLiteral("Stop recording before editing the transcript by line."));
        return finished();
    }
    // The offsets computed below refer to this string, and it goes along as expectedNote.
    const QString note = SelectedNote::lineEditText(m_session);
    // A missing surface becomes an ordinary error result, so one branch below reports both cases.
    // Past that branch `edits` is not null.
    const LineEditResult resolved =
        edits ? edits->rangeForLines(command.rows, note) : LineEditResult(LineEditError::editorUnavailable());
    if (const auto* error = std::get_if<LineEditError>(&resolved)) {
        m_session.setEnhanceError(error->message());
        return finished();
    }
    const TextRange lines = std::get<TextRange>(resolved);
    // An error from an earlier command is cleared only now, when the lines are known to exist.
    m_session.setEnhanceError(std::nullopt);

    // Needs no model, and works on the addressed lines alone, not on their whole sentences.
    if (RowEditCheck::isUnclearRemoval(command.instruction)) {
        runLocally(*edits, lines, note, label);
        return finished();
    }
    CloudEdit edit;
    edit.command = command;
    edit.label = label;
    // The model gets whole sentences, which can reach beyond the addressed lines; `focus` tells it
    // which part the instruction is about.
    edit.passageRange = PassageRanges::passageRange(note, lines);
    edit.passage = note.sliced(edit.passageRange.location, edit.passageRange.length);
    edit.expectedNote = note;
    edit.answer = answer;
    const QString focus = note.sliced(lines.location, lines.length).trimmed();
    edits->revealRange(edit.passageRange);
    runInCloud(std::move(edit), edits, focus, task, std::move(finished));
}

void RowEditRun::runLocally(LineEditSurface& edits, TextRange lines, const QString& note, const QString& label) {
    const QList<TextRange> markers = RowEditCheck::unclearMarkerRanges(note, lines);
    if (markers.isEmpty()) {
        m_session.setEnhanceError(QStringLiteral("There is no [unclear] on ") + label + QLatin1Char('.'));
        return;
    }
    const QString original = note.sliced(lines.location, lines.length);
    QString cleaned = original;
    // From the last marker to the first, since each removal shifts the text after it. Marker
    // offsets count from the start of the note: with lines at 100, a marker at 110 is at 10 in
    // `cleaned`.
    for (auto marker = markers.crbegin(); marker != markers.crend(); ++marker)
        cleaned.remove(marker->location - lines.location, marker->length);
    // `original` goes along as the text expected at `lines`.
    const LineEditResult applied = edits.replaceRange(lines, original, cleaned);
    if (const auto* error = std::get_if<LineEditError>(&applied)) {
        m_session.setEnhanceError(error->message());
        return;
    }
    // The command is cleared only after success, so a failed one stays there to be tried again.
    m_session.setCommandText(QString());
    m_session.logDebugEvent(QStringLiteral("Row command (local): removed %1 [unclear] on ").arg(markers.size()) +
                            label);
}

void RowEditRun::runInCloud(CloudEdit edit, QPointer<LineEditSurface> edits, const QString& focus, const Task& task,
                            std::function<void()> finished) {
    m_session.setIsRunningCommand(true);
    m_session.setPrivacyPipelineStatus(QStringLiteral("Sending ") + edit.label +
                                       QStringLiteral(" to Bedrock AU\u2026"));
    // The common way out for a reply to the present task. A null error leaves the session's error
    // alone, so a message that applyReply() has set survives. The running flag and the status are
    // reset before `finished` is called.
    const auto end = [this, finished](const std::optional<QString>& error) {
        if (error)
            m_session.setEnhanceError(error);
        m_session.setIsRunningCommand(false);
        m_session.setPrivacyPipelineStatus(std::nullopt);
        finished();
    };

    CommandCloudCall::Request request;
    request.message = guards::instructionPassageMessage(edit.command.instruction, edit.passage, focus);
    request.systemPrompt =
        guards::appendGuards(NoteCommandPrompts::passageEditPrompt() + guards::fidelityGuardForPassageEdit());
    request.modelId = QString::fromLatin1(modelId);
    request.temperature = 0;
    request.answer = edit.answer;
    // Copies the label, because `edit` is moved into the reply handler below.
    request.onFirstToken = [this, task, label = edit.label] {
        // A first token that comes late must not bring the status back after the command has ended
        // or another has taken its place.
        if (isCurrent(task) && m_session.isRunningCommand())
            m_session.setPrivacyPipelineStatus(QStringLiteral("Receiving edit for ") + label +
                                               QStringLiteral("\u2026"));
    };
    // The surface is held through a QPointer as it may be destroyed during the call; it then reads
    // as null and putIn() reports that the editor is unavailable.
    m_cloudCall.send(std::move(request), task.token(),
                     [this, task, edit = std::move(edit), edits, end](Result<CommandCloudCall::Reply> reply) {
                         // The running flag and the status now belong to another task, so they are
                         // left as they are, and `finished` is not called.
                         if (!isCurrent(task))
                             return;
                         if (!reply) {
                             const Error& error = reply.error();
                             // Stopping is the user's own choice and shows no error.
                             if (error.isCancellation()) {
                                 m_session.logDebugEvent(QStringLiteral("Row command stopped by user"));
                                 return end(std::nullopt);
                             }
                             m_session.logDebugEvent(QStringLiteral("Row command failed: ") + error.message,
                                                     SessionStore::LogVisibility::inAppOnly);
                             return end(error.message.isEmpty() ? QStringLiteral("Couldn't run that command.")
                                                                : error.message);
                         }
                         // The reply arrives restored, so a placeholder's digits never count as numbers in the checks.
                         const bool applied = applyReply(edit, edits.data(), reply.value());
                         // The reply's warning is shown only with an edit that went in. Otherwise
                         // null is passed, which keeps the reason that applyReply() gave.
                         end(applied ? reply.value().warning : std::nullopt);
                     });
}

// Returns true only when the note was changed. The order of the checks decides which message is
// shown when several would fail.
bool RowEditRun::applyReply(const CloudEdit& edit, LineEditSurface* edits, const CommandCloudCall::Reply& restored) {
    const QString& reply = restored.text;
    const QString edited = guards::replaceEmDashes(guards::extractPassage(reply));
    if (edited.isEmpty() && !holdsEmptyPassage(reply)) {
        // A failed or truncated call must not delete the lines and report success.
        m_session.setEnhanceError(emptyReplyMessage());
        m_session.logDebugEvent(QStringLiteral("Row command rejected locally: emptyReply"));
        return false;
    }
    // Before the number check, which would blame a placeholder's digit.
    if (!restored.leftovers.isEmpty()) {
        m_session.setEnhanceError(leftoverPlaceholdersMessage(restored.leftovers));
        m_session.logDebugEvent(QStringLiteral("Row command rejected locally: leftoverPlaceholders"));
        return false;
    }
    if (const std::optional<RowEditCheck::Rejection> rejection =
            RowEditCheck::checkEdit(edit.passage, edited, edit.command.instruction)) {
        m_session.setEnhanceError(rejection->message());
        m_session.logDebugEvent(QStringLiteral("Row command rejected locally: ") + rejection->name(),
                                SessionStore::LogVisibility::inAppOnly);
        return false;
    }
    // Measured against the passage that was sent, not against the addressed lines, so a change in
    // the rest of a sentence is found too.
    const QList<EditLicence::Change> unasked =
        RowEditCheck::unlicensedChanges(edit.passage, edited, edit.command.instruction, m_drugs);
    if (unasked.isEmpty())
        return putIn(edit, edits, edited);
    PendingLineEdit::Offer offer;
    offer.question = RowEditCheck::question(unasked, edit.label);
    offer.edited = edited;
    // A change with no extent in the edited text, such as a dropped word, has nothing there to
    // mark; the question can still name it.
    for (const EditLicence::Change& change : unasked)
        if (change.inEdit.length > 0)
            offer.marks.append(change.inEdit);
    QPointer<LineEditSurface> surface(edits);
    // The offer outlives this call, so the callbacks own copies of the edit and its text. putIn()
    // compares the passage again when the clinician applies it, however long that takes.
    m_pending.hold(
        std::move(offer), [this, edit, surface, edited] { putIn(edit, surface.data(), edited); },
        [this, label = edit.label] {
            m_session.logDebugEvent(QStringLiteral("Row command discarded by the clinician on ") + label);
        });
    m_session.logDebugEvent(QStringLiteral("Row command held for the clinician on ") + edit.label +
                            QStringLiteral(": %1 unasked change(s)").arg(unasked.size()));
    // Held is not applied: the command ends here without an error, and the command text stays
    // until putIn() succeeds.
    return false;
}

bool RowEditRun::putIn(const CloudEdit& edit, LineEditSurface* edits, const QString& edited) {
    // Without a surface, or when it has no text to give, the text kept from the start is used for
    // the comparison.
    const std::optional<QString> shown = edits ? edits->currentText() : std::nullopt;
    const QString current = shown.value_or(edit.expectedNote);
    // Compares only the passage, at its old offsets. Typing after it does no harm, while an
    // insertion before it shifts the text and normally ends in a refusal. The length is tested
    // first because sliced() needs a range that fits.
    if (current.size() < edit.passageRange.end() ||
        current.sliced(edit.passageRange.location, edit.passageRange.length) != edit.passage) {
        m_session.setEnhanceError(LineEditError::noteChanged().message());
        return false;
    }
    // Worked out on the current text, as the space or line end next to the passage may have
    // changed since the command was sent.
    const auto [range, replacement] = PassageRanges::passageReplacement(current, edit.passageRange, edited);
    if (!edits) {
        m_session.setEnhanceError(LineEditError::editorUnavailable().message());
        return false;
    }
    // Read again from the current text because a deletion can cover one character more than the
    // passage: {5, 4} may have become {5, 5}, and edit.passage would then be too short.
    const QString expected =
        range.fitsIn(int(current.size())) ? current.sliced(range.location, range.length) : QString();
    const LineEditResult applied = edits->replaceRange(range, expected, replacement);
    if (const auto* error = std::get_if<LineEditError>(&applied)) {
        m_session.setEnhanceError(error->message());
        return false;
    }
    m_session.setCommandText(QString());
    // The log gets the label and the two lengths, not the text of the note.
    m_session.logDebugEvent(QStringLiteral("Row command applied in place on ") + edit.label +
                            QStringLiteral(": %1 \u2192 %2 chars sent/received")
                                .arg(graphemes::count(edit.passage))
                                .arg(graphemes::count(edited)));
    return true;
}

} // namespace vantrel
