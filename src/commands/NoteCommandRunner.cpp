// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/NoteCommandRunner.h"

#include "commands/NoteCommandPrompts.h"
#include "commands/SelectedNote.h"
#include "core/Graphemes.h"
#include "enhance/CloudBoundText.h"
#include "enhance/FidelityGuards.h"
#include "records/EnhanceBackEnd.h"
#include "session/SessionStore.h"

#include <memory>
#include <utility>

namespace vantrel {

NoteCommandRunner::NoteCommandRunner(SessionStore& session, Settings& settings, const CloudBoundText& cloudText,
                                     SecretLookup secrets, KnownDrugNames drugs, const Clock& clock, QObject* parent)
    : QObject(parent), m_session(session), m_clock(clock), m_client(ChatEndpoint::bedrock(settings), secrets),
      m_cloudCall(cloudText, std::move(secrets), m_client),
      m_rowEdit(session, m_cloudCall, m_pendingLineEdit, std::move(drugs)) {
    // A Clear or restore drops the run with its handle: its answer is then ignored, so it is cleared here.
    m_session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, this, [this] {
        m_refused.reset();
        m_pendingLineEdit.withdraw();
        clearShownRun();
    });
    // The pattern-only offer belongs to the refusal in the banner: another message there, or an Enhance, takes
    // the banner over. (The banner clears itself before its button asks for the send.)
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (!m_refused)
            return;
        const std::optional<QString>& shown = m_session.enhanceError();
        if ((field == SessionStore::Field::enhanceError && shown && *shown != m_refused->message) ||
            (field == SessionStore::Field::isEnhancing && m_session.isEnhancing()))
            m_refused.reset();
    });
}

Task NoteCommandRunner::start(LineEditSurface* edits) {
    return run(m_session.commandText().trimmed(), edits, RefusalAnswer::none);
}

Task NoteCommandRunner::run(const QString& instruction, LineEditSurface* edits, RefusalAnswer answer) {
    if (instruction.isEmpty() || m_session.isRunningCommand())
        return {};
    m_refused.reset();
    m_pendingLineEdit.withdraw();
    const Task task = Task::start();
    m_session.setTask(SessionStore::Workflow::command, task);
    QPointer<LineEditSurface> surface(edits);
    if (const std::optional<RowCommand> rows = RowCommand::parse(instruction)) {
        m_rowEdit.run(
            *rows, edits, task,
            [this, task, instruction, surface] {
                if (!isCurrent(task))
                    return;
                keepIfRefused(instruction, surface);
                task.finish();
            },
            answer);
        return task;
    }
    runWholeNote(instruction, task, answer);
    return task;
}

bool NoteCommandRunner::sendRefusedWithPatternOnly() {
    return sendRefusedAgain(RefusalAnswer::patternOnly,
                            QStringLiteral("Command sent again with pattern-only redaction"));
}

bool NoteCommandRunner::sendRefusedWithNameLikeWordsHidden() {
    return sendRefusedAgain(RefusalAnswer::hideNameLikeWords,
                            QStringLiteral("Command sent again with the words that look like names hidden"));
}

bool NoteCommandRunner::sendRefusedAgain(RefusalAnswer answer, const QString& logLine) {
    if (!m_refused || m_session.isRunningCommand())
        return false;
    const Refused refused = *std::exchange(m_refused, std::nullopt);
    m_session.setEnhanceError(std::nullopt);
    m_session.logDebugEvent(logLine);
    run(refused.instruction, refused.edits, answer);
    return true;
}

void NoteCommandRunner::keepIfRefused(const QString& instruction, LineEditSurface* edits) {
    const std::optional<QString>& shown = m_session.enhanceError();
    if (shown && CommandCloudCall::isNotSentMessage(*shown))
        m_refused = Refused{instruction, edits, *shown};
}

void NoteCommandRunner::runOrCancel(LineEditSurface* edits) {
    if (!m_session.isRunningCommand()) {
        start(edits);
        return;
    }
    // The run sees its cancelled token, ends itself and clears the running state.
    m_session.task(SessionStore::Workflow::command).cancel();
    m_session.logDebugEvent(QStringLiteral("Command run cancelled by user"));
}

bool NoteCommandRunner::isCurrent(const Task& task) const {
    return m_session.task(SessionStore::Workflow::command) == task;
}

void NoteCommandRunner::runWholeNote(const QString& instruction, const Task& task, RefusalAnswer answer) {
    const QString note = SelectedNote::focusedText(m_session).trimmed();
    if (note.isEmpty()) {
        m_session.setEnhanceError(
            QStringLiteral("Dictate or enhance a note first \u2014 a command edits the focused note."));
        task.finish();
        return;
    }
    m_session.setEnhanceError(std::nullopt);
    m_session.setIsRunningCommand(true);
    m_session.setPrivacyPipelineStatus(QStringLiteral("Sending command to Bedrock AU\u2026"));
    m_session.setEnhanceStreamingText(std::nullopt);

    // Snippets the clinician switched off stay on the machine, as they do for enhance.
    QStringList snippets;
    for (const Snippet& snippet : m_session.contextCart()) {
        if (snippet.enabled)
            snippets.append(snippet.body);
    }
    CommandCloudCall::Request request;
    request.message = NoteCommandPrompts::wholeNoteMessage(instruction, note, m_session.displayTranscript(), snippets);
    request.contents = {SentContent::note, SentContent::dictation};
    if (!snippets.isEmpty())
        request.contents.append(SentContent::contextCart);
    request.systemPrompt = guards::appendGuards(NoteCommandPrompts::noteCommandPrompt());
    request.modelId = enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId;
    request.temperature = temperature;
    request.answer = answer;
    request.onFirstToken = [this, task] {
        if (isCurrent(task) && m_session.isRunningCommand())
            m_session.setPrivacyPipelineStatus(QStringLiteral("Receiving edits from Bedrock AU\u2026"));
    };
    request.onPartialText = [this, task](const QString& text) {
        if (isCurrent(task) && m_session.isRunningCommand())
            m_session.setEnhanceStreamingText(guards::replaceEmDashes(text)); // as the saved version will read
    };
    m_cloudCall.send(std::move(request), task.token(),
                     [this, task, instruction](Result<CommandCloudCall::Reply> reply) {
                         finishWholeNote(task, instruction, std::move(reply));
                     });
}

void NoteCommandRunner::finishWholeNote(const Task& task, const QString& instruction,
                                        Result<CommandCloudCall::Reply> reply) {
    if (!isCurrent(task))
        return;
    const QString body = reply ? guards::replaceEmDashes(reply.value().text.trimmed()) : QString();
    if (reply && body.isEmpty()) {
        // A call that brought nothing back is a failure, not an empty note.
        reply = Error::failure(QStringLiteral("The command came back empty. Nothing was changed."),
                               QStringLiteral("empty reply"));
    }
    if (!reply) {
        const Error& error = reply.error();
        if (error.isCancellation()) {
            m_session.logDebugEvent(QStringLiteral("Command stopped by user"));
        } else {
            m_session.setEnhanceError(error.message.isEmpty() ? QStringLiteral("Couldn't run that command.")
                                                              : error.message);
            m_session.logDebugEvent(QStringLiteral("Command failed: ") + error.message,
                                    SessionStore::LogVisibility::inAppOnly);
            keepIfRefused(instruction, nullptr);
        }
        endRun(task);
        return;
    }

    TranscriptVersion version;
    version.id = QUuid::createUuid();
    version.title = NoteCommandPrompts::versionTitle(instruction);
    version.body = body;
    version.modelId = bedrockModelLabel(enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId);
    version.createdAt = m_clock.now();
    version.kind = QStringLiteral("command");
    m_session.appendVersion(version);
    m_session.setSelectedVersionId(version.id);
    if (reply.value().warning)
        m_session.setVersionWarning(version.id, *reply.value().warning);
    m_session.persistToHistory();
    m_session.setCommandText(QString());
    m_session.logDebugEvent(
        QStringLiteral("Command applied \u2192 new version (%1 chars)").arg(graphemes::count(body)));
    endRun(task);
}

void NoteCommandRunner::endRun(const Task& task) {
    clearShownRun();
    task.finish();
}

void NoteCommandRunner::clearShownRun() {
    m_session.setIsRunningCommand(false);
    m_session.setPrivacyPipelineStatus(std::nullopt);
    m_session.setEnhanceStreamingText(std::nullopt);
}

} // namespace vantrel
