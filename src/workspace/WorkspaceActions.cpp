// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkspaceActions.h"

#include "core/Graphemes.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "workspace/IntentPlanRefresh.h"
#include "workspace/LetterPrompt.h"
#include "workspace/MailDraft.h"
#include "workspace/NoteFocus.h"
#include "workspace/NoteNotices.h"
#include "workspace/SessionRecovery.h"

#include <QPointer>

#include <utility>

namespace vantrel {

namespace {

using Visibility = SessionStore::LogVisibility;

} // namespace

// Turns the workbench's commands into session writes and calls of the wired workflows. Answers
// that come later hold a QPointer to this object, because it may be gone by then. A save has two
// halves: saveToHistory() notes a pending title and the notices' session, and reportSave() uses
// them up when the history reports the write, or at once without a history. Leaving a session goes
// through finishRecordingThen(), which ends command dictation, then the recording, then saves.
WorkspaceActions::WorkspaceActions(SessionStore& session, Commands commands, NoteNotices& notices,
                                   DictationHistoryStore* history, QObject* parent)
    : QObject(parent), m_session(session), m_commands(std::move(commands)), m_notices(notices), m_history(history) {
    // The signal also reports writes that no Save press started; reportSave() tells them apart by
    // the pending title.
    if (m_history)
        connect(m_history, &DictationHistoryStore::saveFinished, this, &WorkspaceActions::reportSave);
}

void WorkspaceActions::toggleRecording() {
    if (m_recordToggleInFlight)
        return; // a second press while the first is still starting or stopping
    const Step& step = m_session.isRecording() ? m_commands.stopRecording : m_commands.startRecording;
    if (!step)
        return;
    // Set before the step is called, because a step may call its Done at once; set afterwards, the
    // flag would stay true. A step must call Done when it fails too, or every later press is
    // ignored.
    m_recordToggleInFlight = true;
    step([self = QPointer<WorkspaceActions>(this)] {
        if (self)
            self->m_recordToggleInFlight = false;
    });
}

void WorkspaceActions::toggleCommandMic() {
    const Step& step = m_session.isCommandRecording() ? m_commands.stopCommandMic : m_commands.startCommandMic;
    // The Done is empty because nothing here waits for the command microphone to start or stop.
    if (step)
        step([] {});
}

QString WorkspaceActions::focusedNoteText() const {
    return NoteFocus::focusedText(m_session.versions(), m_session.selectedVersionId(), m_session.displayTranscript());
}

void WorkspaceActions::copyCurrentVersion() {
    const QString text = focusedNoteText().trimmed();
    // Without a clipboard command the method stops here, so the "Copied" notice is not shown for a
    // copy that did not happen.
    if (text.isEmpty() || !m_commands.copyText)
        return;
    m_commands.copyText(text);
    // The log gets the length only, not the note's text.
    m_session.logDebugEvent(
        QStringLiteral("Copied current version to clipboard (%1 chars)").arg(graphemes::count(text)));
    m_notices.say(copiedMessage());
}

QString WorkspaceActions::copiedMessage() { return QStringLiteral("Copied to the clipboard."); }

void WorkspaceActions::sendByMail() {
    const QString body = focusedNoteText().trimmed();
    if (body.isEmpty())
        return;
    const QUrl url =
        MailDraft::mailtoUrl(MailDraft::subject(body, m_session.versions(), m_session.selectedVersionId()), body);
    if (!url.isValid()) {
        m_session.logDebugEvent(QStringLiteral("Send failed: could not build mailto URL"));
        return;
    }
    // The length and the notices' session are taken now, because the answer may come after the
    // note on screen has changed.
    const auto report = [self = QPointer<WorkspaceActions>(this), chars = graphemes::count(body),
                         session = m_notices.session()](bool opened) {
        if (!self)
            return;
        if (opened) {
            self->m_session.logDebugEvent(
                QStringLiteral("Opened mail client with current version (%1 chars)").arg(chars));
            return;
        }
        // Logged before the session is compared, so the failure is on record even when its notice
        // no longer applies.
        self->m_session.logDebugEvent(QStringLiteral("Send failed: no mail program took the mailto: link"));
        // An answer after Clear, restore or import: its Copy would copy the next patient's note.
        if (self->m_notices.session() != session)
            return;
        self->m_notices.offer(
            noMailClientMessage(), QStringLiteral("Copy"),
            [self] {
                // Checked again here: the button can be pressed long after the report ran. The
                // copy takes the text focused at that moment, not the body that was handed over.
                if (self)
                    self->copyCurrentVersion();
            },
            NoteNotices::Lasts::untilReplaced);
    };
    // The mail program may take seconds to answer, or never when there is none: the wait is shown.
    m_notices.say(QStringLiteral("Handing the note to your mail program\u2026"));
    // Called after the waiting notice, because the report may run at once; in the other order the
    // waiting text would follow the failure notice. Without a mail command the same failure path
    // runs directly.
    if (m_commands.openMail)
        m_commands.openMail(url, report);
    else
        report(false);
}

QString WorkspaceActions::noMailClientMessage() {
    return QStringLiteral("The note was not sent: no mail program opened it. Set a default mail program in your "
                          "desktop's settings, or copy the note and paste it into your mail.");
}

void WorkspaceActions::saveToHistory() {
    // The log line waits for the store's report of the write: one that failed is not "saved".
    m_pendingSaveTitle = m_session.makeHistoryTitle();
    // The title and the session are stored before persistToHistory(), so they are in place even if
    // the write reports before that call returns.
    m_pendingSaveSession = m_notices.session();
    const std::optional<DictationHistoryItem> item = m_session.persistToHistory();
    // With no item there is no write to wait for. The pending title is dropped, or the next write
    // from elsewhere would be logged as this Save.
    if (!item) {
        m_pendingSaveTitle.reset();
        m_session.logDebugEvent(QStringLiteral("Save aborted: nothing to snapshot"));
    } else if (!m_history) {
        // No store will report, so the save counts as done at once.
        reportSave(std::nullopt);
    }
    if (item && m_commands.recovery)
        m_commands.recovery->removeAfterSave();
}

void WorkspaceActions::reportSave(const std::optional<QString>& failure) {
    // Taking the title out lets one press of Save match one report; a second report finds it empty
    // and takes the branch below.
    const std::optional<QString> title = std::exchange(m_pendingSaveTitle, std::nullopt);
    // The exchange stands last in the condition, so the mark is used up only by a success with no
    // other write under way; a failure leaves it for the next report. For example, a Save failed
    // in session 3 and a write succeeds in session 4: the mark is cleared and nothing is said.
    // Only a failure sets the mark, and without a history no failure is reported, so m_history is
    // not null where it is used.
    if (!title) {
        // The history's own Retry, or a save of another path, wrote what the failed Save could not.
        if (!failure && m_notSavedShown && !m_history->isSaving() &&
            *std::exchange(m_notSavedShown, std::nullopt) == m_notices.session())
            m_notices.say(savedMessage());
        return;
    }
    if (failure)
        m_session.logDebugEvent(QStringLiteral("Save to history failed: ") + *failure);
    else // the title is the transcript's first line
        m_session.logDebugEvent(QStringLiteral("Saved to history: ") + *title, Visibility::inAppOnly);
    // The log lines above are written whichever session is open; the notice below belongs to the
    // session Save was pressed in.
    if (m_notices.session() != m_pendingSaveSession)
        return; // the paused-saving banner still says so when the write failed
    // Cleared first and set again only on failure, so the mark follows the latest Save shown in
    // this session.
    m_notSavedShown.reset();
    if (failure) {
        // The paused-saving banner above offers Retry.
        m_notices.offer(QStringLiteral("Not saved: ") + *failure, {}, nullptr, NoteNotices::Lasts::untilReplaced);
        m_notSavedShown = m_pendingSaveSession;
    } else {
        m_notices.say(savedMessage());
    }
}

QString WorkspaceActions::savedMessage() { return QStringLiteral("Saved to History."); }

// Sets no pending title, so reportSave() treats this write as one from elsewhere: it gets no
// "Saved" line of its own, but its success can replace a "Not saved" notice.
void WorkspaceActions::keepEditedVersions() { m_session.persistToHistory(); }

void WorkspaceActions::clearSession() {
    // While the last recording is still being saved the reset refuses with its status line: nothing to ask.
    // A note that is in the history as shown loses nothing.
    if (m_session.isFinishingRecording() || !m_session.hasUnsavedNote() || !m_commands.confirm) {
        // Also the path when no question can be asked: without a confirm command the session is
        // reset directly.
        m_session.resetSession();
        return;
    }
    m_commands.confirm({QStringLiteral("Clear this session? Text that was not saved to the history will be lost."),
                        QStringLiteral("Clear"), true},
                       [self = QPointer<WorkspaceActions>(this)] {
                           if (self)
                               self->m_session.resetSession();
                       });
}

// Stopping needs no wired command, so a run can be stopped even when startEnhance is empty.
void WorkspaceActions::enhanceOrStop() {
    if (m_session.isEnhancing())
        cancelEnhance();
    else if (m_commands.startEnhance)
        m_commands.startEnhance();
}

void WorkspaceActions::cancelEnhance() {
    // Without a run there is nothing to cancel, and the log must not claim that the user cancelled
    // one.
    if (!m_session.isEnhancing())
        return;
    m_session.cancelTask(SessionStore::Workflow::enhance);
    m_session.logDebugEvent(QStringLiteral("Enhance cancelled by user"));
}

void WorkspaceActions::retryEnhance() {
    if (m_commands.startEnhance && !m_session.isEnhancing())
        m_commands.startEnhance();
}

void WorkspaceActions::stopSpeechModelDownload() {
    m_session.cancelTask(SessionStore::Workflow::modelPrep);
    m_session.logDebugEvent(QStringLiteral("Model download cancelled by user"));
}

void WorkspaceActions::retrySpeechModel() {
    // The provider is already there, so only the state is corrected to ready and nothing is
    // prepared again.
    if (m_commands.hasSpeechProvider && m_commands.hasSpeechProvider()) {
        m_session.setModelPrepState(ModelPrepState::ready());
        return;
    }
    // The state must be "preparing" before the step starts: WorkspaceRelays drops speech progress
    // that arrives in any other state.
    m_session.setModelPrepState(ModelPrepState::preparing(std::nullopt, QStringLiteral("Retrying\u2026")));
    if (m_commands.prepareSpeechProvider)
        m_commands.prepareSpeechProvider({});
}

void WorkspaceActions::setLocalLLMEnabled(bool on) {
    if (on) {
        const std::optional<QString> question =
            m_commands.localLLMDownloadQuestion ? m_commands.localLLMDownloadQuestion() : std::nullopt;
        // No question means that nothing has to be downloaded, so the switch takes effect at once;
        // so it does when there is no way to ask.
        if (!question || !m_commands.confirm)
            return enableLocalLLM();
        // Off until the clinician agrees to the download.
        m_commands.confirm({*question, QStringLiteral("Download"), false}, [self = QPointer<WorkspaceActions>(this)] {
            if (self)
                self->enableLocalLLM();
        });
        return;
    }
    // The download is cancelled before the state goes to idle. Progress still on its way is then
    // dropped by WorkspaceRelays::localModelProgress(), which accepts it only while the state is
    // "preparing".
    stopLocalModelDownload();
    m_session.setLlmModelPrep(ModelPrepState::idle());
    // Switching off selects this provider whichever one was selected before the local model.
    m_session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
    if (m_commands.unloadLocalLLM)
        m_commands.unloadLocalLLM();
}

void WorkspaceActions::enableLocalLLM() {
    // The provider is selected before the model is prepared, so the choice stands while the
    // preparation is still going on.
    m_session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
    if (m_commands.prepareLocalLLM)
        m_commands.prepareLocalLLM({});
}

void WorkspaceActions::retryLocalModel() {
    if (m_commands.prepareLocalLLM)
        m_commands.prepareLocalLLM({});
}

void WorkspaceActions::stopLocalModelDownload() {
    m_session.cancelTask(SessionStore::Workflow::llmPrep);
    m_session.logDebugEvent(QStringLiteral("Local LLM download cancelled by user"));
}

void WorkspaceActions::downloadLocalModel() {
    // Returns before the error is cleared, so the refusal stays on screen when its remedy is not
    // wired. The two send remedies below keep the same order.
    if (!m_commands.prepareLocalLLM)
        return;
    m_session.setEnhanceError(std::nullopt);
    m_commands.prepareLocalLLM({});
}

void WorkspaceActions::sendWithPatternOnlyRedaction() {
    if (!m_commands.sendRefusedWithPatternOnlyRedaction)
        return;
    // Cleared before the send, not after it, so that an error set by the new attempt is not wiped.
    m_session.setEnhanceError(std::nullopt);
    m_commands.sendRefusedWithPatternOnlyRedaction();
}

void WorkspaceActions::sendWithNameLikeWordsHidden() {
    if (!m_commands.sendRefusedWithNameLikeWordsHidden)
        return;
    m_session.setEnhanceError(std::nullopt);
    m_commands.sendRefusedWithNameLikeWordsHidden();
}

void WorkspaceActions::setSpeakerLabels(bool on) { m_session.setDiarizationEnabled(on); }

void WorkspaceActions::selectPrompt(const PromptPreset& preset) {
    m_session.setSelectedPromptKey(preset.id);
    m_session.logDebugEvent(QStringLiteral("Selected prompt: ") + preset.title);
}

void WorkspaceActions::stopPdfImport() {
    // The getter returns a callable, which is empty when there is nothing to stop; the second pair
    // of parentheses runs it.
    if (m_session.pdfImportCancel())
        m_session.pdfImportCancel()();
}

void WorkspaceActions::rewriteAsLetter() {
    if (!m_commands.startEnhance || m_session.isRecording() || m_session.isEnhancing())
        return;
    // Either part is enough: a note that so far has only a partial segment can be rewritten, while
    // one of blanks alone cannot.
    if ((m_session.transcriptText() + m_session.partialSegment()).trimmed().isEmpty())
        return;
    const QString letterPrompt = letterPromptKey(m_session.availablePrompts(), m_session.selectedPromptKey());
    // The key is written and logged only when it differs, and before the run starts, so that the
    // run begins with the letter prompt selected.
    if (letterPrompt != m_session.selectedPromptKey()) {
        m_session.setSelectedPromptKey(letterPrompt);
        m_session.logDebugEvent(QStringLiteral("Selected the letter prompt for the confirmed recipient"));
    }
    m_commands.startEnhance();
}

void WorkspaceActions::appear() {
    m_session.logDebugEvent(QStringLiteral("Main window appeared"));
    m_session.setAudioPipelineStatus(QStringLiteral("UI ready"));
    if (m_commands.applySpeechStartupStatus)
        m_commands.applySpeechStartupStatus();
    // Once Enhance is wired, the status belongs to the run: coming back to the workbench must neither claim
    // it is missing nor overwrite the line of a run in progress.
    if (!m_commands.startEnhance)
        m_session.setEnhancementStatus(QStringLiteral("Enhance action not connected"));
    refreshIntentPlan(m_session);
    m_session.setWaveformSamples(SessionStore::restingWaveform());
    if (m_commands.syncPromptSelection)
        m_commands.syncPromptSelection();
    // Runs on each return to the workbench, so the step has to cope with being called again.
    if (m_commands.prepareSpeechProvider)
        m_commands.prepareSpeechProvider({});
}

void WorkspaceActions::endSessionThen(Done then) {
    // A typed or edited note goes to the history as a recording does, without asking.
    if (!m_session.isRecording() && !m_session.isCommandRecording())
        m_session.saveUnsavedNote();
    finishRecordingThen(std::move(then));
}

void WorkspaceActions::finishRecordingThen(Done then) {
    if (!m_session.isRecording() && !m_session.isCommandRecording()) {
        // Nothing has to stop, so `then` runs before this method returns.
        then();
        return;
    }
    // The stop takes its own snapshot; saving again afterwards also keeps what arrived while stopping.
    auto saveAndContinue = [self = QPointer<WorkspaceActions>(this), then] {
        if (self)
            self->m_session.persistToHistory();
        // Runs even when this object is gone, so a caller that waits to close is not left hanging;
        // only the save is skipped.
        then();
    };
    auto stopRecording = [self = QPointer<WorkspaceActions>(this), saveAndContinue] {
        // Asked again here, because this may run only after the command microphone has stopped,
        // and the recording may have ended meanwhile.
        if (self && self->m_session.isRecording() && self->m_commands.stopRecording)
            self->m_commands.stopRecording(saveAndContinue);
        else
            saveAndContinue();
    };
    // With both running, the calls go stopCommandMic, stopRecording, persistToHistory, `then`.
    // With only the command microphone, the recording test fails and the save follows its stop
    // directly.
    if (m_session.isCommandRecording() && m_commands.stopCommandMic)
        m_commands.stopCommandMic(stopRecording);
    else
        stopRecording();
}

} // namespace vantrel
