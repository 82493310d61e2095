// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WorkspaceView.h"

#include "commands/ui/EditorLineEdits.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/NativeTextEditor.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/ContextCartPanel.h"
#include "platform/ParakeetRecognizer.h"
#include "platform/ui/ApplicationLook.h"
#include "platform/ui/ChoiceButton.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TabOrder.h"
#include "session/SessionFieldRefresh.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "workspace/DiagnosticsReport.h"
#include "workspace/MachineProbe.h"
#include "workspace/NoteFocus.h"
#include "workspace/RecordingStatusText.h"
#include "workspace/SessionRecovery.h"
#include "workspace/SmartEditCapture.h"
#include "workspace/ToolbarState.h"
#include "workspace/WorkbenchRoom.h"
#include "workspace/ui/CrashProtectionBanner.h"
#include "workspace/ui/DiagnosticsPanel.h"
#include "workspace/ui/HistorySection.h"
#include "workspace/ui/ModelBanner.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/NoteStatusLine.h"
#include "workspace/ui/PdfImportBanner.h"
#include "workspace/ui/PromptPicker.h"
#include "workspace/ui/RecipientChip.h"
#include "workspace/ui/RecoveredSessionBanner.h"
#include "workspace/ui/SavingPausedBanner.h"
#include "workspace/ui/SmartEditSaveSheetPresenter.h"
#include "workspace/ui/WaveformStrip.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceStyle.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

using Field = SessionStore::Field;

/// How often the open diagnostics read the machine again (the thermal state, a newly plugged microphone).
constexpr int machineReadIntervalMs = 5000;
/// Between the controls of the control bar's rows.
constexpr int controlBarSpacing = 8;
/// Between the page's view and the saved list: the History card's margins around it.
constexpr int savedListInset = 48;

WorkspaceActions::Commands withClipboard(WorkspaceActions::Commands commands) {
    if (!commands.copyText)
        commands.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return commands;
}

QWidget* pill(QWidget* parent, const QList<QWidget*>& content, const QString& help) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("pill"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    for (QWidget* widget : content) {
        widget->setParent(box);
        layout->addWidget(widget);
    }
    box->setToolTip(help);
    return box;
}

/// Asks for one existing file in a picker over `view`'s window and hands a chosen one to `chosen`. Opened
/// window-modal, not run in a loop of its own: the session goes on updating meanwhile.
void openFilePicker(QWidget* view, const QString& title, const QString& filter,
                    std::function<void(const QString&)> chosen) {
    auto* picker = new QFileDialog(view->window(), title, QString(), filter);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(picker, &QFileDialog::fileSelected, view, [chosen = std::move(chosen)](const QString& file) {
        if (!file.isEmpty())
            chosen(file);
    });
    picker->open();
}

} // namespace

WorkspaceView::WorkspaceView(SessionStore& session, Settings& settings, Commands commands,
                             DictationHistoryStore* history, QWidget* parent)
    : QWidget(parent), m_session(session), m_settings(settings), m_commands(std::move(commands)),
      m_editTarget(new EditorEditTarget(this)),
      m_speechBanner(new ModelBanner(QStringLiteral("Speech model not ready"), this)),
      m_llmBanner(new ModelBanner(QStringLiteral("On-device LLM not ready"), this)),
      m_diagnostics(new DiagnosticsPanel(this)),
      m_notePanel(new NotePanel(session, settings, m_editTarget, m_commands.smartEdits, this)),
      m_actions(new WorkspaceActions(session, withClipboard(m_commands), *m_notePanel->statusLine(), history, this)),
      m_statusTimer(new QTimer(this)), m_machineTimer(new QTimer(this)), m_history(history) {
    if (!m_commands.readMachine)
        m_commands.readMachine = [this] { return MachineProbe::read(m_settings); };
    if (!m_commands.contextCart) {
        m_ownContextCart = std::make_unique<ContextCart>(session);
        m_commands.contextCart = m_ownContextCart.get();
    }
    setObjectName(QStringLiteral("workspace"));
    // Its own light cards carry the application's palette even where the application has not applied it.
    setPalette(applicationPalette());
    setStyleSheet(QString::fromLatin1(WorkspaceStyle::sheet));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QScrollArea(this);
    m_page = page;
    page->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    // A control given the focus by the keyboard or the program shows whole, as one Tab reaches does (the note at
    // start, the saved list as History opens); a click leaves the page where the clinician scrolled it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_page->widget() && m_page->widget()->isAncestorOf(now) &&
            QGuiApplication::mouseButtons() == Qt::NoButton)
            TabOrder::bringIntoView(now);
    });
    page->setObjectName(QStringLiteral("page"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    outer->addWidget(page);
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("pageContent"));
    auto* contentLayout = new QVBoxLayout(content);
    // Narrow margins, so that the control bar fits the narrowest window beside a vertical scroll bar; were it
    // ever wider, the page scrolls sideways rather than cut the toolbar off.
    contentLayout->setContentsMargins(8, 6, 8, 10);
    page->setWidget(content);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("workbenchCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 14, 10, 14);
    column->setSpacing(6);
    // The banners and the recipient chip scroll within the room the note's lines leave them.
    auto* notices = new QWidget;
    auto* noticeColumn = new QVBoxLayout(notices);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(6);
    noticeColumn->addWidget(m_speechBanner);
    noticeColumn->addWidget(m_llmBanner);
    noticeColumn->addWidget(buildSavingPausedBanner(notices));
    if (m_commands.recovery) {
        noticeColumn->addWidget(new CrashProtectionBanner(*m_commands.recovery, m_session, notices));
        noticeColumn->addWidget(new RecoveredSessionBanner(*m_commands.recovery, m_commands.confirm, notices));
    }
    auto* pdfBanner = new PdfImportBanner(notices);
    noticeColumn->addWidget(pdfBanner);
    connect(pdfBanner, &PdfImportBanner::stopRequested, m_actions, &WorkspaceActions::stopPdfImport);
    m_pdfBanner = pdfBanner;
    m_recipientChip = new RecipientChip(
        session, [this] { m_actions->rewriteAsLetter(); }, notices);
    noticeColumn->addWidget(m_recipientChip);
    m_notices = new FittingScrollArea(notices, card);
    m_notices->setObjectName(QStringLiteral("notices"));
    m_notices->setAccessibleName(QStringLiteral("Notices"));
    // Shown while it holds something: an empty one would leave a gap above the control bar.
    for (QWidget* notice : notices->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        notice->installEventFilter(this);
    notices->installEventFilter(this);
    m_notices->installEventFilter(this);
    showNoticesWhileAnyIsShown();
    column->addWidget(m_notices);
    column->addWidget(buildControlBar());
    column->addWidget(m_diagnostics);
    if (m_commands.actionLibrary) {
        m_suggestions = new SuggestedDocumentsStrip(session, *m_commands.actionLibrary, m_commands.suggestions, card);
        column->addWidget(m_suggestions);
    }
    column->addWidget(m_notePanel, 1);
    // The open diagnostics make the page taller than a small window: the note they push down is kept in view.
    m_notePanel->installEventFilter(this);
    connect(page->verticalScrollBar(), &QScrollBar::rangeChanged, this, &WorkspaceView::keepTheNoteInView);
    page->viewport()->installEventFilter(this);
    m_controlBar->installEventFilter(this);
    // The user's own scrolling ends that, and away from the note's lines it leaves the page where the user put it.
    connect(page->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        m_noteFollows = NoteFollows::no;
        m_userLeftTheNote = true;
    });
    // Once the rows have their height, the note's next place is its last: the page follows it that far.
    connect(m_diagnostics, &DiagnosticsPanel::rowsLaidOut, this, [this] {
        if (m_noteFollows == NoteFollows::untilRowsLaidOut)
            m_noteFollows = NoteFollows::untilInView;
        keepTheNoteInView();
    });
    if (m_commands.runOrCancelNoteCommand) {
        auto* lineEdits = new EditorLineEdits(m_editTarget, this);
        NoteCommandTerminal::Actions actions;
        actions.runOrCancel = [this, lineEdits] { m_commands.runOrCancelNoteCommand(lineEdits); };
        actions.toggleMic = [this] { m_actions->toggleCommandMic(); };
        actions.pendingLineEdit = m_commands.pendingLineEdit;
        m_commandTerminal = new NoteCommandTerminal(session, std::move(actions), card);
        column->addWidget(m_commandTerminal);
    }
    // One card shown at a time: the hidden one takes no room, so its size never makes the other scroll.
    auto* columns = new QVBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(card);
    m_columns.append(card);
    if (m_history) {
        contentLayout->addWidget(buildSectionPicker());
        auto* historyCard = new QFrame(content);
        historyCard->setObjectName(QStringLiteral("workbenchCard"));
        auto* historyLayout = new QVBoxLayout(historyCard);
        historyLayout->setContentsMargins(20, 20, 20, 20);
        m_historySection = new HistorySection(*m_history, session, m_commands.confirm, historyCard);
        historyLayout->addWidget(m_historySection);
        historyCard->hide();
        columns->addWidget(historyCard);
        m_columns.append(historyCard);
        connect(m_historySection, &HistorySection::restored, this, [this] {
            selectSection(0);
            // The pressed Restore went with the page: the keyboard goes to the restored note, once it is shown.
            QTimer::singleShot(0, m_notePanel,
                               [this] { m_notePanel->currentEditor()->setFocus(Qt::OtherFocusReason); });
        });
        connect(m_history, &DictationHistoryStore::itemsChanged, this, &WorkspaceView::refreshHistoryBadge);
        refreshHistoryBadge();
    }
    contentLayout->addLayout(columns, 1);

    connect(m_speechBanner, &ModelBanner::stopRequested, m_actions, &WorkspaceActions::stopSpeechModelDownload);
    connect(m_speechBanner, &ModelBanner::retryRequested, m_actions, &WorkspaceActions::retrySpeechModel);
    connect(m_llmBanner, &ModelBanner::stopRequested, m_actions, &WorkspaceActions::stopLocalModelDownload);
    connect(m_llmBanner, &ModelBanner::retryRequested, m_actions, &WorkspaceActions::retryLocalModel);
    connect(m_notePanel, &NotePanel::versionListEdited, m_actions, &WorkspaceActions::keepEditedVersions);
    if (m_commands.smartEdits) {
        m_smartEditCapture = new SmartEditCapture(session, *m_commands.smartEdits, m_commands.promptLibrary, this);
        new SmartEditSaveSheetPresenter(*m_smartEditCapture, this);
        m_notePanel->setSmartEditCapture(m_smartEditCapture);
    }
    m_notePanel->setOffersLocalModelDownload(bool(m_commands.prepareLocalLLM));
    m_notePanel->patternOnlySendButton()->setEnabled(bool(m_commands.sendRefusedWithPatternOnlyRedaction));
    m_notePanel->hiddenWordsSendButton()->setEnabled(bool(m_commands.sendRefusedWithNameLikeWordsHidden));
    m_notePanel->openSettingsButton()->setEnabled(bool(m_commands.openSettings));
    m_notePanel->retryButton()->setEnabled(bool(m_commands.startEnhance));
    connect(m_notePanel, &NotePanel::retryRequested, m_actions, &WorkspaceActions::retryEnhance);
    connect(m_notePanel, &NotePanel::localModelDownloadRequested, m_actions, &WorkspaceActions::downloadLocalModel);
    connect(m_notePanel, &NotePanel::settingsTabRequested, this, [this](const QString& tab) {
        if (m_commands.openSettings)
            m_commands.openSettings(tab);
    });
    connect(m_notePanel, &NotePanel::patternOnlySendRequested, m_actions,
            &WorkspaceActions::sendWithPatternOnlyRedaction);
    connect(m_notePanel, &NotePanel::hiddenWordsSendRequested, m_actions,
            &WorkspaceActions::sendWithNameLikeWordsHidden);
    m_refresh = new SessionFieldRefresh(
        m_session,
        {Field::modelPrepState, Field::llmModelPrep, Field::isRecording, Field::privacyPipelineStatus,
         Field::pdfImportStatus, Field::isProcessing, Field::isCommandRecording, Field::isEnhancing,
         Field::transcriptText, Field::partialSegment, Field::versions, Field::selectedVersionId, Field::contextCart,
         Field::availablePrompts, Field::selectedPromptKey, Field::selectedEnhanceProviderId, Field::diarizationEnabled,
         Field::diarizationStatus, Field::recordingStartedAt,
         // the diagnostics
         Field::modelLoadSeconds, Field::speechProviderReady, Field::firstPartialLatencyMs, Field::realtimeFactor,
         Field::recordingDurationSeconds, Field::peakResidentBytes, Field::diarizationModelLoadSeconds,
         Field::diarizationDurationSeconds, Field::speakerSegments, Field::privacyMetrics, Field::enhancementModelLabel,
         Field::enhancementProviderId, Field::enhancementInputChars, Field::enhancementOutputChars,
         Field::llmCallSeconds, Field::enhancementDurationSeconds, Field::importedAudioSeconds},
        [this] { refresh(); }, this);
    // Every audio buffer moves the levels: only the strip follows them, so a buffer never refreshes the rest.
    new SessionFieldRefresh(
        m_session, {Field::waveformSamples}, [this] { m_levelStrip->setSamples(m_session.waveformSamples()); },
        m_levelStrip);
    m_levelStrip->setSamples(m_session.waveformSamples());
    // The machine's rows are read only while shown: when the panel opens, then every few seconds.
    connect(m_diagnostics, &DiagnosticsPanel::expandedChanged, this, [this](bool expanded) {
        if (expanded) {
            // Only while the panel opens: a banner or a change of height later is not scrolled against.
            m_noteFollows = NoteFollows::untilRowsLaidOut;
            m_machine = m_commands.readMachine();
            m_machineTimer->start(machineReadIntervalMs);
        } else {
            m_noteFollows = NoteFollows::no;
            m_machineTimer->stop();
            m_machine.reset();
        }
        refresh();
    });
    connect(m_machineTimer, &QTimer::timeout, this, [this] {
        MachineFacts now = m_commands.readMachine();
        if (now == m_machine)
            return;
        m_machine = std::move(now);
        m_refresh->schedule();
    });
    connect(m_statusTimer, &QTimer::timeout, this, &WorkspaceView::refreshStatusLine);
    m_statusTimer->start(500);
    refresh();
    // The window opens ready to type into: the note takes the focus once the window is active.
    m_notePanel->currentEditor()->setFocus();
}

WorkspaceView::~WorkspaceView() = default;

QWidget* WorkspaceView::buildSectionPicker() {
    auto* picker = new QFrame(this);
    picker->setObjectName(QStringLiteral("sectionPicker"));
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    auto* group = new QButtonGroup(picker); // one page at a time: pressing the shown one keeps it shown
    for (const QString& title : {QStringLiteral("Workbench"), QStringLiteral("History")}) {
        auto* button = new ChoiceButton(title, ChoiceButton::Reads::pageTab, picker);
        button->setObjectName(QStringLiteral("sectionButton"));
        button->setAccessibleName(title); // the History caption also counts the saved sessions
        button->setFlat(true);
        const int index = int(m_sectionButtons.size());
        group->addButton(button, index);
        // Toggled, not clicked: assistive technology checks the button without clicking it.
        connect(button, &QPushButton::toggled, this, [this, index](bool on) {
            if (on)
                selectSection(index);
        });
        row->addWidget(button, 1);
        m_sectionButtons.append(button);
    }
    m_sectionButtons.first()->setChecked(true);
    return picker;
}

QPushButton* WorkspaceView::sectionButton(int index) const { return m_sectionButtons.value(index); }

int WorkspaceView::selectedSection() const { return m_section; }

void WorkspaceView::selectSection(int index) {
    if (index == m_section || index >= m_columns.size())
        return;
    m_section = index;
    for (int i = 0; i < m_columns.size(); ++i)
        m_columns[i]->setVisible(i == index);
    for (int i = 0; i < m_sectionButtons.size(); ++i)
        m_sectionButtons[i]->setChecked(i == index);
    if (index == 0) {
        m_actions->appear();
    } else {
        // With no rows to take it, the keyboard goes to the section's own button: left where it was, in the page
        // just hidden, it would land on the new page itself, which has no name to say.
        if (!m_historySection->focusRows())
            m_sectionButtons[index]->setFocus(Qt::OtherFocusReason);
        m_actions->finishRecordingThen([] {});
    }
}

void WorkspaceView::refreshHistoryBadge() {
    const qsizetype count = m_history->size();
    m_sectionButtons[1]->setText(count > 0 ? QStringLiteral("History  (%1)").arg(count) : QStringLiteral("History"));
}

SavingPausedBanner* WorkspaceView::buildSavingPausedBanner(QWidget* parent) {
    QList<SavingPausedBanner::Subject> subjects;
    if (m_history)
        subjects.append({&m_history->document(), QStringLiteral("your saved notes"), QStringLiteral("Sessions"),
                         QStringLiteral("Your latest session")});
    if (m_commands.smartEdits)
        subjects.append({&m_commands.smartEdits->document(), QStringLiteral("your SmartEdits"),
                         QStringLiteral("SmartEdit changes"), QStringLiteral("Your latest SmartEdit change")});
    return new SavingPausedBanner(std::move(subjects), parent);
}

QWidget* WorkspaceView::buildControlBar() {
    // One row that wraps where the window is narrow or the font large: the level strip, the status line and the
    // quick toggles, then the prompt picker and the toolbar at the end of its line (or on a line of its own).
    auto* bar = new QWidget(this);
    m_controlBar = bar;
    auto* row = new FlowLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(controlBarSpacing);
    m_levelStrip = new WaveformStrip(bar);
    m_levelStrip->setMinimumWidth(120);
    m_levelStrip->setMaximumWidth(240);
    m_levelStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_levelStrip);
    m_statusLine = new QLabel(bar);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    // The line's spare width pushes the toggles to its end.
    m_statusLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_statusLine);

    m_localLLM = new QCheckBox(QStringLiteral("Local LLM"));
    m_localLLM->setObjectName(QStringLiteral("localLLMToggle"));
    QWidget* llmPill = pill(bar, {m_localLLM},
                            QStringLiteral("Local LLM \u2014 run AI Enhance fully on-device (Qwen3-4B). Nothing leaves "
                                           "this computer. First use downloads ~2 GB."));
    llmPill->setVisible(bool(m_commands.prepareLocalLLM));
    row->addWidget(llmPill);
    connect(m_localLLM, &QCheckBox::toggled, this, [this](bool on) {
        m_actions->setLocalLLMEnabled(on);
        // Off until the clinician agrees to a download the switch asks about.
        refreshLocalLLMSwitch();
    });

    m_speakerLabels = new QCheckBox(QStringLiteral("Speakers"));
    m_speakerLabels->setObjectName(QStringLiteral("speakerLabelsToggle"));
    m_speakerSummary = new QLabel;
    m_speakerSummary->setObjectName(QStringLiteral("secondaryText"));
    row->addWidget(pill(bar, {m_speakerLabels, m_speakerSummary},
                        QStringLiteral("Speaker labels \u2014 runs offline diarization after you press Stop, then "
                                       "attributes each segment to a speaker.")));
    connect(m_speakerLabels, &QCheckBox::toggled, m_actions, &WorkspaceActions::setSpeakerLabels);

    m_promptPicker = new PromptPicker(bar);
    row->addWidget(m_promptPicker);
    connect(m_promptPicker, &PromptPicker::presetChosen, m_actions, &WorkspaceActions::selectPrompt);

    m_toolbar = new WorkbenchToolbar(bar);
    row->setTrailingFrom(row->count());
    row->addWidget(m_toolbar);
    using Action = WorkbenchToolbar::Action;
    m_toolbar->button(Action::importAudio)->setVisible(bool(m_commands.importAudio));
    m_toolbar->button(Action::enhance)->setVisible(bool(m_commands.startEnhance));
    connect(m_toolbar, &WorkbenchToolbar::triggered, this, [this](Action action) {
        switch (action) {
        case Action::record:
            m_actions->toggleRecording();
            break;
        case Action::importAudio:
            openFilePicker(this, QStringLiteral("Import an audio file"),
                           QStringLiteral("Audio (*.wav *.mp3 *.m4a *.flac *.ogg)"), m_commands.importAudio);
            break;
        case Action::contextCart:
            if (m_contextCart && m_contextCart->isVisible())
                m_contextCart->window()->close();
            else
                showContextCart();
            break;
        case Action::enhance:
            m_actions->enhanceOrStop();
            break;
        case Action::copy:
            m_actions->copyCurrentVersion();
            break;
        case Action::mail:
            m_actions->sendByMail();
            break;
        case Action::save:
            m_actions->saveToHistory();
            break;
        case Action::clear:
            m_actions->clearSession();
            break;
        }
    });
    return bar;
}

ContextCartPanel* WorkspaceView::contextCart() const { return m_contextCart; }

void WorkspaceView::showContextCart() {
    // A panel that has closed is on its way out (deleted on close); a new one takes its place.
    if (m_contextCart && m_contextCart->isVisible())
        return;
    auto* popover = new Popover(Popover::widthFor(ContextCartPanel::preferredWidth), this);
    popover->setWindowTitle(QStringLiteral("Context cart"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The press on the cart button that closes the popup must not open it again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    auto* panel = new ContextCartPanel(*m_commands.contextCart, m_contextFileNotice, popover->content());
    auto* column = new QVBoxLayout(popover->content());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel);
    panel->pdfButton()->setVisible(bool(m_commands.importPdf));
    m_contextCart = panel;
    connect(panel, &ContextCartPanel::closeRequested, popover, &QWidget::close);
    connect(panel, &ContextCartPanel::fileNoticeDismissed, this, [this] { m_contextFileNotice.reset(); });
    connect(panel, &ContextCartPanel::importPdfRequested, this, [this, popover] {
        popover->close();
        openFilePicker(this, QStringLiteral("Add a PDF file"), QStringLiteral("PDF files (*.pdf)"),
                       [this](const QString& file) { importPdf(file); });
    });
    popover->showBelow(m_toolbar->button(WorkbenchToolbar::Action::contextCart));
    // Ready to paste into, rather than on the panel's blank ground.
    panel->draftEditor()->setFocus(Qt::PopupFocusReason);
}

void WorkspaceView::showNoticesWhileAnyIsShown() {
    const QWidget* notices = m_notices->widget();
    const QList<QWidget*> shown = notices->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    m_notices->setVisible(std::any_of(shown.cbegin(), shown.cend(),
                                      [notices](const QWidget* notice) { return notice->isVisibleTo(notices); }));
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event) {
    const bool noticeShownOrHidden = (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
                                     watched->parent() == m_notices->widget();
    if (noticeShownOrHidden)
        showNoticesWhileAnyIsShown();
    // A notice that comes, goes, grows or wraps after the window was laid out gets its room as one there at start.
    const bool noticeChanged =
        noticeShownOrHidden || (watched == m_notices->widget() && event->type() == QEvent::LayoutRequest);
    m_noticesChanged = m_noticesChanged || noticeChanged;
    if (noticeChanged || (watched == m_notices && event->type() == QEvent::Resize) ||
        (watched == m_notePanel && (event->type() == QEvent::Move || event->type() == QEvent::Resize)))
        keepTheNoteInView();
    if ((watched == m_page->viewport() || watched == m_controlBar) && event->type() == QEvent::Resize)
        fitTheToolbar();
    if (watched == m_page->viewport() && event->type() == QEvent::Resize) {
        keepTheNoteInView();
        if (m_historySection)
            m_historySection->fitListWithin(m_page->viewport()->height() - savedListInset);
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceView::fitTheToolbar() {
    // The room the page shows, not the bar's own width: a bar too wide for the page widens the page with it.
    const int barLeft = m_controlBar->mapTo(m_page->widget(), QPoint(0, 0)).x();
    const int barRoom = m_page->viewport()->width() - 2 * barLeft;
    const int pickerLeast = std::max(m_promptPicker->minimumWidth(), m_promptPicker->minimumSizeHint().width());
    const int besidePicker = barRoom - pickerLeast - controlBarSpacing;
    m_toolbar->fitWidth(besidePicker);
    if (m_toolbar->sizeHint().width() > besidePicker)
        m_toolbar->fitWidth(barRoom);
    // Beside the toolbar the picker gives up width, down to its least, rather than take a line of its own.
    const int besideToolbar = barRoom - m_toolbar->sizeHint().width() - controlBarSpacing;
    m_promptPicker->setMaximumWidth(besideToolbar >= pickerLeast ? std::min(besideToolbar, PromptPicker::widest)
                                                                 : PromptPicker::widest);
}

int WorkspaceView::noticeActionsEnd() const {
    // Each notice scrolled to its top offers its buttons: the notices' view keeps room for the lowest of them.
    int end = 0;
    const QWidget* column = m_notices->widget();
    for (const QWidget* notice : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        for (const QAbstractButton* button : notice->findChildren<QAbstractButton*>())
            if (notice->isVisibleTo(column) && button->isVisibleTo(notice))
                end = std::max(end, button->mapTo(notice, QPoint(0, button->height())).y());
    return end + 2 * FittingScrollArea::ring;
}

void WorkspaceView::keepTheNoteInView() {
    if (!m_notePanel->isVisible())
        return;
    const QWidget* editor = m_notePanel->currentEditor();
    const auto* scroller = qobject_cast<const QAbstractScrollArea*>(editor);
    const QWidget* text = scroller ? scroller->viewport() : editor;
    QScrollBar* bar = m_page->verticalScrollBar();
    const bool noticesShown = m_notices->isVisible();
    // Only on a settled layout: one that has not yet placed the heights last given is measured wrong.
    if ((noticesShown && !m_notices->isFitted()) || !m_diagnostics->rowsFitted())
        return;
    WorkbenchRoom::Sizes sizes;
    sizes.view = m_page->viewport()->height();
    sizes.scrolled = bar->value();
    sizes.aboveNote = text->mapTo(m_page->widget(), QPoint(0, 0)).y() - m_diagnostics->rowsHeight() -
                      (noticesShown ? m_notices->height() : 0);
    sizes.noteLine = editor->fontMetrics().lineSpacing();
    sizes.noticesTop = m_notices->mapTo(m_page->widget(), QPoint(0, 0)).y();
    sizes.noticesWhole = noticesShown ? m_notices->wholeHeightForWidth(m_notices->width()) : 0;
    sizes.noticeLine = fontMetrics().lineSpacing();
    sizes.noticeActionsEnd = noticeActionsEnd();
    sizes.rowsWhole = m_diagnostics->rowsWholeHeight();
    sizes.rowLine = m_diagnostics->rowsLineHeight();
    sizes.rowsOpening = m_noteFollows != NoteFollows::no;
    // A notice that comes or grows is brought into view, also where the page was scrolled past it; a width that
    // wraps the same notices anew is no notice coming.
    if (m_noticesChanged && sizes.noticesWhole > m_noticesWhole) {
        m_noticeCame = true;
        m_userLeftTheNote = false;
    }
    m_noticesChanged = false;
    m_noticesWhole = sizes.noticesWhole;
    sizes.noticeCame = m_noticeCame;
    const WorkbenchRoom::Heights heights = WorkbenchRoom::share(sizes);
    m_notices->setHeightLimit(heights.notices);
    m_diagnostics->setRowsHeightLimit(heights.rows);

    // The page follows as the diagnostics open, or while the user has not scrolled away from the note.
    const bool inView = heights.scrolled == sizes.scrolled;
    if (inView)
        m_userLeftTheNote = false;
    if (m_noteFollows == NoteFollows::no && m_userLeftTheNote)
        return;
    bar->setValue(heights.scrolled);
    // The notices' place is known once they stand at the height given.
    if (!noticesShown || m_notices->height() == heights.notices)
        m_noticeCame = false;
    // The page may not be tall enough yet: it follows until the note's lines are in view.
    if (m_noteFollows == NoteFollows::untilInView && bar->value() == heights.scrolled)
        m_noteFollows = NoteFollows::no;
}

void WorkspaceView::importPdf(const QString& filePath) {
    m_commands.importPdf(filePath, [self = QPointer<WorkspaceView>(this)](const std::optional<QString>& notice) {
        if (!self)
            return;
        self->m_contextFileNotice = notice;
        // A panel still open holds the notice it was opened with: the new one goes into a new panel.
        if (self->m_contextCart)
            self->m_contextCart->window()->close();
        self->showContextCart();
    });
}

void WorkspaceView::refresh() {
    m_speechBanner->setState(m_session.modelPrepState());
    m_llmBanner->setState(m_session.llmModelPrep());
    m_levelStrip->setRecording(m_session.isRecording());
    m_levelStrip->setPipelineStatus(m_session.privacyPipelineStatus());
    m_pdfBanner->setStatus(m_session.pdfImportStatus());

    ToolbarState::Inputs in;
    in.isRecording = m_session.isRecording();
    in.isProcessing = m_session.isProcessing();
    in.isCommandRecording = m_session.isCommandRecording();
    in.isEnhancing = m_session.isEnhancing();
    in.speechModelReady = m_session.modelPrepState().kind == ModelPrepState::Kind::ready;
    in.speechModelFailed = m_session.modelPrepState().kind == ModelPrepState::Kind::failed;
    // From the transcript's length and words: reading a long transcript on every keystroke would cost more.
    const TranscriptVersion* focused = NoteFocus::focusedVersion(m_session.versions(), m_session.selectedVersionId());
    const QString& partial = m_session.partialSegment();
    in.showsTranscript = m_session.transcriptLength() > 0 || !partial.isEmpty();
    in.focusedNoteHasText = focused ? NoteFocus::hasText(focused->body)
                                    : m_session.transcriptWordCount() > 0 || NoteFocus::hasText(partial);
    in.hasVersions = !m_session.versions().isEmpty();
    in.contextCartHasSnippets = !m_session.contextCart().isEmpty();
    m_toolbar->setState(ToolbarState(in));

    m_promptPicker->setPresets(m_session.availablePrompts(), m_session.selectedPromptKey());
    refreshLocalLLMSwitch();
    {
        const QSignalBlocker speakerBlocker(m_speakerLabels);
        m_speakerLabels->setChecked(m_session.diarizationEnabled());
    }
    m_localLLM->setEnabled(!m_session.isRecording());
    m_speakerLabels->setEnabled(!m_session.isRecording() &&
                                m_session.diarizationStatus() != QLatin1String("Diarizing captured audio"));

    DiagnosticsReport::Inputs d;
    d.isRecording = m_session.isRecording();
    d.modelLoadSeconds = m_session.modelLoadSeconds();
    if (m_session.speechProviderReady().value_or(false))
        d.speechThreads = ParakeetRecognizer::fullModelThreads();
    d.firstPartialLatencyMs = m_session.firstPartialLatencyMs();
    d.realtimeFactor = m_session.realtimeFactor();
    d.recordingDurationSeconds = m_session.recordingDurationSeconds();
    d.importedAudioSeconds = m_session.importedAudioSeconds();
    d.peakResidentBytes = m_session.peakResidentBytes();
    d.diarizationEnabled = m_session.diarizationEnabled();
    d.diarizationStatus = m_session.diarizationStatus();
    d.diarizationModelLoadSeconds = m_session.diarizationModelLoadSeconds();
    d.diarizationDurationSeconds = m_session.diarizationDurationSeconds();
    d.speakerSegments = m_session.speakerSegments();
    d.privacyMetrics = m_session.privacyMetrics();
    d.enhancementModelLabel = m_session.enhancementModelLabel();
    d.enhancementProviderId = m_session.enhancementProviderId();
    d.enhancementInputChars = m_session.enhancementInputChars();
    d.enhancementOutputChars = m_session.enhancementOutputChars();
    d.llmCallSeconds = m_session.llmCallSeconds();
    d.enhancementDurationSeconds = m_session.enhancementDurationSeconds();
    d.machine = m_machine.value_or(MachineFacts());
    const DiagnosticsReport report(d);
    m_diagnostics->setReport(report);
    const std::optional<QString> speakers = report.diarizationSummary();
    m_speakerSummary->setText(speakers.value_or(QString()));
    m_speakerSummary->setVisible(speakers.has_value());
    refreshStatusLine();
}

void WorkspaceView::refreshStatusLine() {
    const QList<TranscriptSegment>& heard = m_session.recordedSegments();
    // An imported file's length is its audio's, not the time its transcription took.
    const std::optional<double>& length =
        m_session.importedAudioSeconds() ? m_session.importedAudioSeconds() : m_session.recordingDurationSeconds();
    const std::optional<double> elapsed =
        RecordingStatusText::elapsedSeconds(QDateTime::currentDateTimeUtc(), m_session.recordingStartedAt(), length,
                                            heard.isEmpty() ? 0 : heard.last().endTime);
    // The segment follows after a space, so no word spans the two.
    const int words = m_session.transcriptWordCount() + RecordingStatusText::wordCount(m_session.partialSegment());
    QStringList parts;
    if (elapsed)
        parts.append(RecordingStatusText::formatElapsed(*elapsed));
    if (words > 0)
        parts.append(RecordingStatusText::wordText(words));
    // An empty line keeps its place in the bar.
    m_statusLine->setText(parts.isEmpty() ? QStringLiteral(" ") : parts.join(QStringLiteral(" \u00b7 ")));
}

void WorkspaceView::refreshLocalLLMSwitch() {
    const QSignalBlocker quiet(m_localLLM);
    m_localLLM->setChecked(m_session.selectedEnhanceProviderId() == EnhanceProviderID::localModel);
}

void WorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_actions->appear();
}

bool WorkspaceView::focusNextPrevChild(bool next) {
    return TabOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

void WorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepTheNoteInView();
}

} // namespace vantrel
