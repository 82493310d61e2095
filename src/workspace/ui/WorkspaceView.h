// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/MachineFacts.h"
#include "records/PromptPreset.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/ui/SuggestedDocumentsStrip.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace vantrel {

class ActionStore;
class ContextCart;
class ContextCartPanel;
class DiagnosticsPanel;
class DictationHistoryStore;
class FittingScrollArea;
class HistorySection;
class EditorEditTarget;
class LineEditSurface;
class NoteCommandTerminal;
class PendingLineEdit;
class ModelBanner;
class NotePanel;
class PdfImportBanner;
class PromptPicker;
class RecipientChip;
class SavingPausedBanner;
class SessionFieldRefresh;
class SessionStore;
class Settings;
class SmartEditCapture;
class SmartEditStore;
class WaveformStrip;
class WorkbenchToolbar;

/**
 * The main window's content, the workbench a clinician dictates in: the model banners, the control bar
 * (level strip, status line, quick toggles, prompt picker, toolbar), the diagnostics, the suggested documents
 * and the note. Everything is a view over the one session; the recording workflows are reached through
 * `Commands`.
 *
 * The History section is there when a history store is given; Enhance, the local-LLM switch, audio import and
 * the cart's PDF import stay hidden until their command is supplied.
 */
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    using Done = WorkspaceActions::Done;
    using Step = WorkspaceActions::Step;

    /// The workflows behind the buttons, those of the actions and the window's own. An empty command hides its
    /// control.
    struct Commands : WorkspaceActions::Commands {
        /// The note command terminal's run button: runs the instruction (line edits in `edits`), or stops it.
        std::function<void(LineEditSurface* edits)> runOrCancelNoteCommand;
        /// The line edit held for the clinician to apply or discard, shown in the terminal; may be null.
        PendingLineEdit* pendingLineEdit = nullptr;
        std::function<void(const QString& filePath)> importAudio;
        /// Reads a PDF into the context cart; `done` gets the cart's notice. Without it the cart offers no PDF.
        std::function<void(const QString& filePath, std::function<void(const std::optional<QString>& notice)> done)>
            importPdf;
        /// Opens Settings at the tab titled `tab`.
        std::function<void(const QString& tab)> openSettings;
        /// Tells the clinician something went wrong, without waiting for an answer. The application shows a notice.
        std::function<void(const QString& message)> tell;
        /// The action library of the suggested documents; no strip without it.
        const ActionStore* actionLibrary = nullptr;
        /// What the suggested documents' chips do.
        SuggestedDocumentsStrip::Actions suggestions;
        /// The saved smart edits: the receipt chip's undo and turning off change them, and "Save as SmartEdit…"
        /// of the note views adds to them; none: no receipt chip actions and no capture.
        SmartEditStore* smartEdits = nullptr;
        /// The prompt library's prompts, for the prompt a captured correction belongs to.
        std::function<QList<PromptPreset>()> promptLibrary;
        /// Reads the machine for the open diagnostics; MachineProbe::read of the settings when empty.
        std::function<MachineFacts()> readMachine;
        /// The session's cart, which the cart panel changes; the view makes one with the built-in budget when none
        /// is given.
        ContextCart* contextCart = nullptr;
    };

    /// Without a history the section picker and the History page are left out.
    WorkspaceView(SessionStore& session, Settings& settings, Commands commands,
                  DictationHistoryStore* history = nullptr, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    /// What the buttons do: every change the workbench makes to the session.
    WorkspaceActions& actions() const { return *m_actions; }
    /// Shows the context cart under its toolbar button (a new panel each time: the draft does not outlive it).
    void showContextCart();
    /// The cart panel while it is shown, else null.
    ContextCartPanel* contextCart() const;
    /// What the PDF picker does with the chosen file: imports it, then shows the cart with the import's notice.
    void importPdf(const QString& filePath);

    EditorEditTarget* editTarget() const { return m_editTarget; }
    WorkbenchToolbar* toolbar() const { return m_toolbar; }
    ModelBanner* speechModelBanner() const { return m_speechBanner; }
    ModelBanner* localModelBanner() const { return m_llmBanner; }
    DiagnosticsPanel* diagnostics() const { return m_diagnostics; }
    NotePanel* notePanel() const { return m_notePanel; }
    /// None without an action library.
    SuggestedDocumentsStrip* suggestions() const { return m_suggestions; }
    /// The pending smart-edit capture and its save; null without a smart-edit store.
    SmartEditCapture* smartEditCapture() const { return m_smartEditCapture; }
    PromptPicker* promptPicker() const { return m_promptPicker; }
    RecipientChip* recipientChip() const { return m_recipientChip; }
    QLabel* statusLine() const { return m_statusLine; }
    /// The microphone level strip at the start of the control bar.
    WaveformStrip* levelStrip() const { return m_levelStrip; }
    HistorySection* historySection() const { return m_historySection; }
    /// The note command terminal; null without a run command.
    NoteCommandTerminal* commandTerminal() const { return m_commandTerminal; }
    QPushButton* sectionButton(int index) const;
    /// 0: Workbench, 1: History. Leaving the workbench ends any dictation.
    void selectSection(int index);
    int selectedSection() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Tab in reading order over the page picker and the page shown.
    bool focusNextPrevChild(bool next) override;

private:
    /// Gives the notices and the open diagnostics' rows the heights WorkbenchRoom shares out for the sizes now, and
    /// scrolls the page down (never up) by what they cannot give the note's first lines; that, as the diagnostics
    /// open or while the user has not scrolled away from the note. Run again whenever one of those sizes changes.
    void keepTheNoteInView();
    /// The most height a shown notice needs from its top to show its buttons, the notices' focus ring included.
    int noticeActionsEnd() const;
    void showNoticesWhileAnyIsShown();
    /// Captions under the toolbar's icons while they fit beside the narrowest prompt picker, and the picker narrowed to
    /// stay on the toolbar's line while it can; the bar's row wraps the rest.
    void fitTheToolbar();
    QWidget* buildControlBar();
    QWidget* buildSectionPicker();
    void refreshHistoryBadge();
    SavingPausedBanner* buildSavingPausedBanner(QWidget* parent);
    /// Shows the local model switch as the session has it.
    void refreshLocalLLMSwitch();
    void refresh();
    void refreshStatusLine();

    SessionStore& m_session;
    Settings& m_settings;
    Commands m_commands;
    std::unique_ptr<ContextCart> m_ownContextCart; ///< when the commands bring none
    EditorEditTarget* m_editTarget;
    ModelBanner* m_speechBanner;
    ModelBanner* m_llmBanner;
    PdfImportBanner* m_pdfBanner = nullptr;
    RecipientChip* m_recipientChip = nullptr;
    WaveformStrip* m_levelStrip = nullptr;
    QLabel* m_statusLine = nullptr;
    QCheckBox* m_localLLM = nullptr;
    QCheckBox* m_speakerLabels = nullptr;
    QLabel* m_speakerSummary = nullptr;
    PromptPicker* m_promptPicker = nullptr;
    FittingScrollArea* m_notices = nullptr; ///< the banners and the recipient chip
    QWidget* m_controlBar = nullptr;
    WorkbenchToolbar* m_toolbar = nullptr;
    DiagnosticsPanel* m_diagnostics;
    NotePanel* m_notePanel;
    WorkspaceActions* m_actions;
    SuggestedDocumentsStrip* m_suggestions = nullptr;
    SmartEditCapture* m_smartEditCapture = nullptr;
    QTimer* m_statusTimer;
    QTimer* m_machineTimer;
    /// While the diagnostics open, the page keeps the note in view: until their rows are laid out and the note's
    /// lines are in view after that, or the user scrolls.
    enum class NoteFollows { no, untilRowsLaidOut, untilInView };
    NoteFollows m_noteFollows = NoteFollows::no;
    int m_noticesWhole = 0;                ///< the notices' whole height when the page was last placed
    bool m_noticesChanged = false;         ///< a notice was shown, hidden or changed its size since then
    bool m_noticeCame = false;             ///< a notice came or grew, and the page has not been placed for it since
    bool m_userLeftTheNote = false;        ///< the user scrolled the page, and the note's lines are not in view since
    std::optional<MachineFacts> m_machine; ///< read while the diagnostics are open
    SessionFieldRefresh* m_refresh = nullptr;
    DictationHistoryStore* m_history;
    HistorySection* m_historySection = nullptr;
    NoteCommandTerminal* m_commandTerminal = nullptr;
    QList<QPushButton*> m_sectionButtons;
    QList<QWidget*> m_columns; ///< the Workbench and History cards, the selected one shown
    int m_section = 0;
    QScrollArea* m_page = nullptr;
    // Clears itself when the panel goes, also while ~QWidget deletes it after this view's members are gone.
    QPointer<ContextCartPanel> m_contextCart;
    std::optional<QString> m_contextFileNotice; ///< left by the last PDF import until dismissed
};

} // namespace vantrel
