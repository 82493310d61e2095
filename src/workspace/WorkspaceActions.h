// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"
#include "workspace/Confirmation.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel {

class DictationHistoryStore;
class NoteNotices;
class SessionRecovery;
class SessionStore;

/**
 * What the workbench's buttons, switches and banners do to the session: every write the workbench makes goes
 * through here, and so does every question it asks before one. The window only lays out and shows the session;
 * the clinician's answers and the notes' notices come back through `Commands::confirm` and the notices.
 *
 * A step that waits for an answer (a question, the mail program, a recording that stops) goes on only while this
 * object lives, and raises a notice only for the session it started in. GUI thread only.
 */
class WorkspaceActions : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using Step = std::function<void(Done)>;

    /// The workflows the actions start. An empty one is not wired: its action does nothing.
    struct Commands {
        Step startRecording;
        Step stopRecording;
        Step startCommandMic;
        Step stopCommandMic;
        Step prepareSpeechProvider;
        std::function<bool()> hasSpeechProvider;
        /// Writes the speech status lines shown each time the workbench comes on screen.
        std::function<void()> applySpeechStartupStatus;
        /// Brings the session's prompts in step with the prompt library.
        std::function<void()> syncPromptSelection;
        std::function<void()> startEnhance;
        /// Sends what the privacy check last refused (the enhance or a document) once more, allowing pattern-only
        /// redaction this once (offered with the refusal).
        std::function<void()> sendRefusedWithPatternOnlyRedaction;
        /// The same, hiding the words that look like names as well (offered first with the refusal for them).
        std::function<void()> sendRefusedWithNameLikeWordsHidden;
        std::function<void(Done)> prepareLocalLLM;
        /// What to ask before local Enhance downloads its model (size, folder, free space); none: on disk.
        std::function<std::optional<QString>()> localLLMDownloadQuestion;
        /// Gives the local model's memory back (local Enhance switched off).
        std::function<void()> unloadLocalLLM;
        /// Asks before a destructive step and calls `proceed` only when the clinician agrees. The application
        /// asks in a window-modal dialog and returns at once: no event loop of its own runs meanwhile.
        Confirm confirm;
        /// Hands a mailto link to the desktop's mail program; `done` says whether one took it.
        std::function<void(const QUrl& url, std::function<void(bool opened)> done)> openMail;
        /// Puts the text on the clipboard.
        std::function<void(const QString& text)> copyText;
        /// The open session's recovery copy: its notice shows in the window, and a Save removes the copy; none:
        /// neither.
        SessionRecovery* recovery = nullptr;
    };

    /// `session`, `notices` and `history` (none: saves report at once) must outlive the actions.
    WorkspaceActions(SessionStore& session, Commands commands, NoteNotices& notices,
                     DictationHistoryStore* history = nullptr, QObject* parent = nullptr);

    /// Starts or stops the recording; a second press while the first is still under way does nothing.
    void toggleRecording();
    /// Starts or stops the note command's microphone.
    void toggleCommandMic();
    void copyCurrentVersion();
    void sendByMail();
    static QString noMailClientMessage();
    static QString copiedMessage();
    static QString savedMessage();
    /// Saves the session to the history; the notice and the log line wait for the write's report.
    void saveToHistory();
    /// The version list was edited in the note: the history keeps it as shown.
    void keepEditedVersions();
    /// Asks first when text that is not in the history would be lost.
    void clearSession();
    /// Enhance, or stops the one running.
    void enhanceOrStop();
    void cancelEnhance();
    /// The failed enhance's Retry: a new run, unless one runs.
    void retryEnhance();
    void retrySpeechModel();
    void stopSpeechModelDownload();
    /// Switching on asks first when the model would be downloaded; declining leaves it off.
    void setLocalLLMEnabled(bool on);
    void retryLocalModel();
    void stopLocalModelDownload();
    /// The refusal's "download the on-device model" remedy.
    void downloadLocalModel();
    /// The refusal's "send with pattern-only redaction" remedy.
    void sendWithPatternOnlyRedaction();
    /// The refusal's "send with those words hidden" remedy.
    void sendWithNameLikeWordsHidden();
    void setSpeakerLabels(bool on);
    void selectPrompt(const PromptPreset& preset);
    void stopPdfImport();
    /// A confirmed recipient turns the current note into a letter at once: a new enhance, unless one runs, a
    /// recording runs or there is nothing dictated.
    void rewriteAsLetter();
    /// The start-up procedure, run each time the workbench comes on screen.
    void appear();
    /// Ends a running recording (command dictation first), saves the session, then calls `then`.
    void finishRecordingThen(Done then);
    /// Before the window closes: finishRecordingThen, or without a recording, saves a note typed or edited
    /// since it was last saved.
    void endSessionThen(Done then);

private:
    /// Logs how the write of the Save pressed last went, and tells the session it was pressed in; a later write
    /// that succeeds (a Retry, the next save) replaces the "Not saved" line it showed.
    void reportSave(const std::optional<QString>& failure);
    void enableLocalLLM();
    QString focusedNoteText() const;

    SessionStore& m_session;
    Commands m_commands;
    NoteNotices& m_notices;
    DictationHistoryStore* m_history;
    bool m_recordToggleInFlight = false;
    std::optional<QString> m_pendingSaveTitle; ///< a Save pressed whose write has not reported yet
    quint64 m_pendingSaveSession = 0;          ///< the notices' session that Save was pressed in
    std::optional<quint64> m_notSavedShown;    ///< the notices' session that shows a failed Save
};

} // namespace vantrel
