// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/NotePanel.h"

#include "commands/CommandCloudCall.h"
#include "core/Settings.h"
#include "core/SettingsLink.h"
#include "editor/LineEditError.h"
#include "editor/NoteFont.h"
#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/MarkdownRenderToggle.h"
#include "editor/ui/MarkdownRenderedView.h"
#include "editor/ui/MicCaretIndicator.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/CloudBoundText.h"
#include "enhance/ui/EnhanceProgressChip.h"
#include "enhance/ui/StreamingNoteView.h"
#include "medication/DrugLexicon.h"
#include "medication/MedicationHighlights.h"
#include "platform/ui/BusySpinner.h"
#include "records/TextChange.h"
#include "session/SessionFieldRefresh.h"
#include "session/SessionStore.h"
#include "smartedits/ui/SmartEditReceiptChip.h"
#include "workspace/IdentifierHighlights.h"
#include "workspace/MedicationCheckStatus.h"
#include "workspace/NoteFocus.h"
#include "workspace/SmartEditCapture.h"
#include "workspace/ui/HighlightedTranscriptView.h"
#include "workspace/ui/NoteStatusLine.h"
#include "workspace/ui/VersionBar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// Shows the session's note as one card and writes what is typed or chosen there back to the
// session. The session holds the data: a control changes it (or the render choice), and refresh()
// then redraws the card from it, picking one of four pages for the transcript or the focused
// version. While enhance output streams in, the streaming view takes the place of those pages. Two
// members tie the steps together: m_transcriptRevisionInEditor names the transcript the editor
// holds, and m_versionsAfterDelete is set while a deletion can be undone.
const QColor noteTextColour = QColor::fromRgbF(0.14f, 0.22f, 0.22f);
constexpr QSize editorInsets(4, 8);
/// Room for a few lines of the note whatever else the workbench shows: above it, the page scrolls instead.
constexpr int noteMinimumHeight = 140;
/// Between the recording caret's microphone and the placeholder beside it.
constexpr int placeholderGapPx = 2;

// These values are passed to m_host as page indexes, so they must keep the order in which the
// constructor adds the widgets: transcript editor 0, highlighted view 1, version editor 2,
// rendered view 3. A page put in the middle of one list and not the other would show the wrong
// widget.
enum Page { transcriptPage, highlightedPage, versionPage, renderedPage };

/// The editor's cell: it asks for no more than its least height, and takes the height that is left. (An ignored
/// height would be counted as none where the card measures its height for a width.)
class NoteCell : public QWidget {
public:
    using QWidget::QWidget;
    // The larger of what the layout needs and what was set as the minimum. With the minimum of 140
    // set below, a layout needing 90 px of height asks for 140 and one needing 200 asks for 200.
    QSize sizeHint() const override { return minimumSizeHint().expandedTo(minimumSize()); }
};

} // namespace

// Builds the widgets, then the connections, and draws the first state last. Members are
// initialised in the order the header declares them, not in the order of this list, so the header
// must declare each banner before the labels and buttons that take it as parent, and the
// transcript editor before the placeholder that sits on its viewport.
NotePanel::NotePanel(SessionStore& session, Settings& settings, EditorEditTarget* editTarget,
                     SmartEditStore* smartEdits, QWidget* parent)
    : QFrame(parent), m_session(session), m_receiptActions(session, smartEdits), m_versionBar(new VersionBar(this)),
      m_receiptChip(new SmartEditReceiptChip(this)), m_renderToggle(new MarkdownRenderToggle(this)),
      m_errorBanner(new QFrame(this)), m_errorText(new QLabel(m_errorBanner)),
      m_downloadLocalModel(new QPushButton(QStringLiteral("Download the local model"), m_errorBanner)),
      m_hiddenWordsSend(new QPushButton(QStringLiteral("Send with those words hidden"), m_errorBanner)),
      m_patternOnlySend(new QPushButton(QStringLiteral("Send with pattern-only redaction"), m_errorBanner)),
      m_openSettings(new QPushButton(m_errorBanner)), m_retry(new QPushButton(QStringLiteral("Retry"), m_errorBanner)),
      m_medicationBanner(new QFrame(this)), m_medicationSpinner(new BusySpinner(m_medicationBanner)),
      m_medicationPill(new QLabel(m_medicationBanner)), m_medicationText(new QLabel(m_medicationBanner)),
      m_versionWarning(new QLabel(this)), m_host(new QStackedWidget(this)),
      m_transcriptEditor(new NativeTextEditor(this)), m_highlighted(new HighlightedTranscriptView(this)),
      m_versionEditor(new NativeTextEditor(this)), m_renderedView(new MarkdownRenderedView(this)),
      // On the editor's viewport, so the line-number ruler beside it never covers the placeholder.
      m_placeholder(new QLabel(QStringLiteral("Press record or start typing here."), m_transcriptEditor->viewport())),
      m_redactionBanner(new QLabel(this)), m_partialLine(new QLabel(this)),
      m_streamingView(new StreamingNoteView(session, noteFont(settings), this)),
      m_statusLine(new NoteStatusLine(this)) {
    setObjectName(QStringLiteral("noteCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* chipsScroll = new QScrollArea(this);
    chipsScroll->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    chipsScroll->setWidget(m_versionBar);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Chips that outgrow the bar scroll, with a scroll bar under them, and leave the toggle in its place.
    const int chipsHeight = m_versionBar->sizeHint().height() + 4;
    chipsScroll->setFixedHeight(chipsHeight);
    QScrollBar* chipsScrollBar = chipsScroll->horizontalScrollBar();
    // A maximum of 0 means the chips fit. Otherwise the horizontal scroll bar needs height of its
    // own, or it would cover the chips: with a chipsHeight of 32 and a bar 14 high, the area is 46
    // while the chips overflow and 32 again once they fit.
    connect(chipsScrollBar, &QScrollBar::rangeChanged, chipsScroll,
            [chipsScroll, chipsScrollBar, chipsHeight](int, int most) {
                chipsScroll->setFixedHeight(chipsHeight + (most > 0 ? chipsScrollBar->sizeHint().height() : 0));
            });
    chipsScroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background filling of the widget it is given on.
    // Without this the chips would stand on a filled block instead of on the card.
    m_versionBar->setAutoFillBackground(false);
    m_versionBar->placeEnhanceProgress(
        new EnhanceProgressChip(session, EnhanceProgressChip::notePaneCeiling, Clock::system(), m_versionBar));
    header->addWidget(chipsScroll, 1);
    header->addWidget(m_receiptChip);
    m_renderToggle->setObjectName(QStringLiteral("renderToggle"));
    m_renderToggle->setAccessibleName(QStringLiteral("Rendered markdown"));
    header->addWidget(m_renderToggle);
    layout->addLayout(header);
    layout->addWidget(m_statusLine);

    m_errorBanner->setObjectName(QStringLiteral("warningBanner"));
    auto* errorRow = new QHBoxLayout(m_errorBanner);
    errorRow->setContentsMargins(12, 9, 12, 9);
    errorRow->setSpacing(8);
    errorRow->addWidget(new QLabel(QStringLiteral("\u26a0"), m_errorBanner), 0, Qt::AlignTop);
    m_errorText->setWordWrap(true);
    m_errorText->setObjectName(QStringLiteral("warningText"));
    auto* errorColumn = new QVBoxLayout;
    errorColumn->addWidget(m_errorText);
    auto* remedies = new QHBoxLayout;
    m_downloadLocalModel->setObjectName(QStringLiteral("downloadLocalModel"));
    m_hiddenWordsSend->setObjectName(QStringLiteral("hiddenWordsSend"));
    m_hiddenWordsSend->setToolTip(QStringLiteral("Send this once with the words named above hidden as well: they go as "
                                                 "placeholders and come back in the reply."));
    m_patternOnlySend->setObjectName(QStringLiteral("patternOnlySend"));
    m_patternOnlySend->setToolTip(QStringLiteral("Send this once with only the fixed patterns' redaction: names, "
                                                 "addresses and other identifiers may reach the cloud."));
    m_retry->setObjectName(QStringLiteral("retryEnhance"));
    remedies->addWidget(m_hiddenWordsSend); // the safe way on comes first
    remedies->addWidget(m_retry);
    remedies->addWidget(m_downloadLocalModel);
    remedies->addWidget(m_patternOnlySend);
    m_openSettings->setObjectName(QStringLiteral("openSettingsTab"));
    remedies->addWidget(m_openSettings);
    remedies->addStretch(1);
    errorColumn->addLayout(remedies);
    errorRow->addLayout(errorColumn, 1);
    auto* dismiss = new QToolButton(m_errorBanner);
    dismiss->setObjectName(QStringLiteral("dismissEnhanceError"));
    dismiss->setText(QStringLiteral("\u00d7"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss->setAutoRaise(true);
    errorRow->addWidget(dismiss, 0, Qt::AlignTop);
    layout->addWidget(m_errorBanner);

    // The same object name as the error banner's, so one style sheet rule by that name covers
    // both. A lookup by this name alone cannot tell the two apart.
    m_medicationBanner->setObjectName(QStringLiteral("warningBanner"));
    m_medicationBanner->setToolTip(
        QStringLiteral("Click a highlighted medication in the note to pick the intended drug."));
    auto* medicationRow = new QHBoxLayout(m_medicationBanner);
    medicationRow->setContentsMargins(12, 9, 12, 9);
    medicationRow->setSpacing(8);
    m_medicationPill->setText(QStringLiteral("\U0001F48A"));
    medicationRow->addWidget(m_medicationSpinner, 0, Qt::AlignTop);
    medicationRow->addWidget(m_medicationPill, 0, Qt::AlignTop);
    QFont medium = m_medicationText->font();
    medium.setPointSize(12);
    medium.setWeight(QFont::Medium);
    m_medicationText->setFont(medium);
    m_medicationText->setWordWrap(true);
    medicationRow->addWidget(m_medicationText, 1);
    layout->addWidget(m_medicationBanner);

    m_versionWarning->setObjectName(QStringLiteral("versionWarning"));
    // The label would otherwise guess the format from the text, and a warning quoting something
    // like a tag would lose it as markup.
    m_versionWarning->setTextFormat(Qt::PlainText);
    m_versionWarning->setWordWrap(true);
    layout->addWidget(m_versionWarning);

    for (NativeTextEditor* editor : {m_transcriptEditor, m_versionEditor}) {
        editor->followSettings(settings);
        editor->setTextColor(noteTextColour);
        editor->setInsets(editorInsets);
        editor->setEditTarget(editTarget);
    }
    // The cursor kept in the session is a place in the transcript, so a version's editor is given
    // none. refresh() passes that cursor to the transcript editor alone.
    m_versionEditor->setCursorLocation(std::nullopt);
    // The names assistive technology (and the end-to-end test) reach the note by.
    m_transcriptEditor->setAccessibleName(QStringLiteral("Transcript"));
    m_versionEditor->setAccessibleName(QStringLiteral("Note version"));
    m_renderedView->setAccessibleName(QStringLiteral("Rendered note"));
    m_renderedView->followSettings(settings);
    m_renderedView->setTextColor(noteTextColour);
    m_renderedView->setInsets(editorInsets);
    m_placeholder->setObjectName(QStringLiteral("secondaryText"));
    // A click on the words goes through to the editor beneath, so the empty note can be clicked
    // into right where they stand.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_host->addWidget(m_transcriptEditor);
    m_host->addWidget(m_highlighted);
    m_host->addWidget(m_versionEditor);
    m_host->addWidget(m_renderedView);
    m_host->setMinimumHeight(noteMinimumHeight); // the note grows with the window
    // The streamed enhance output lies over the editor, so the host and the view share one cell; the view
    // shows itself only while text streams in.
    auto* overlay = new NoteCell(this);
    // The note takes the height that is left: its editors' preferred size must not push the window to scroll.
    overlay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    overlay->setMinimumHeight(noteMinimumHeight);
    auto* stack = new QStackedLayout(overlay);
    // Both widgets may be visible at once in this mode, and the first one added becomes the
    // current one and stays on top. The streaming view must therefore be added before the host to
    // lie over it.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_streamingView);
    stack->addWidget(m_host);
    m_streamingView->setVisible(session.enhanceStreamingText().has_value()); // the stack showed it
    m_streamingView->installEventFilter(this);
    // The view was shown or hidden before the event filter was installed, so that change went
    // unseen. This call brings the host into line by hand; from here on the filter does it.
    showStreamedNoteOrEditor();
    layout->addWidget(overlay, 1);
    // The view is the connection's context, so the connection ends with it. Settings keys other
    // than the two that make up the font are passed over, as they need no new layout of the
    // streamed text.
    connect(&settings, &Settings::changed, m_streamingView, [this, &settings](const QString& key) {
        if (key == SettingsKeys::dictationFontDesign.name || key == SettingsKeys::dictationFontSize.name)
            m_streamingView->setNoteFont(noteFont(settings));
    });

    m_redactionBanner->setObjectName(QStringLiteral("redactionBanner"));
    m_redactionBanner->setWordWrap(true);
    m_partialLine->setObjectName(QStringLiteral("partialLine"));
    m_partialLine->setWordWrap(true);
    QFont italic = m_partialLine->font();
    italic.setItalic(true);
    m_partialLine->setFont(italic);
    layout->addWidget(m_redactionBanner);
    layout->addWidget(m_partialLine);

    // No selected version stands for the original transcript. The chips change the selection in
    // the session and leave the page alone: the selectedVersionId change leads to refresh(), which
    // picks the page.
    connect(m_versionBar, &VersionBar::originalSelected, this,
            [this] { m_session.setSelectedVersionId(std::nullopt); });
    connect(m_versionBar, &VersionBar::versionSelected, this,
            [this](const QUuid& id) { m_session.setSelectedVersionId(id); });
    connect(m_versionBar, &VersionBar::versionRemoved, this, &NotePanel::deleteVersion);
    connect(dismiss, &QToolButton::clicked, this, [this] { m_session.setEnhanceError(std::nullopt); });
    connect(m_downloadLocalModel, &QPushButton::clicked, this, &NotePanel::localModelDownloadRequested);
    connect(m_hiddenWordsSend, &QPushButton::clicked, this, &NotePanel::hiddenWordsSendRequested);
    connect(m_patternOnlySend, &QPushButton::clicked, this, &NotePanel::patternOnlySendRequested);
    connect(m_retry, &QPushButton::clicked, this, &NotePanel::retryRequested);
    // The tab is read again from the message on show, so no second copy of it has to be kept in
    // step. refresh() shows this button when the same function finds a tab in the error.
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> tab = settingsTabNamedIn(m_errorText->text()))
            Q_EMIT settingsTabRequested(*tab);
    });
    // The choice may still be in its automatic mode, so toggle() is told what is on screen now and
    // can turn to the opposite. The render choice is not a session field and announces nothing,
    // hence the refresh by hand, here and for the request to edit below.
    connect(m_renderToggle, &MarkdownRenderToggle::clicked, this, [this] {
        m_renderChoice.toggle(focusedVersionIsRendered());
        refresh();
    });
    connect(m_renderedView, &MarkdownRenderedView::typingRefused, this,
            [this] { m_statusLine->say(renderedTypingNotice()); });
    connect(m_renderedView, &MarkdownRenderedView::editRequested, this, [this] {
        m_renderChoice.requestRawEditing();
        refresh();
    });
    // A line edit refused for want of the editor's lines is stale once the editor shows them again.
    if (editTarget)
        connect(editTarget, &EditorEditTarget::textViewShown, this, [this] {
            // Compares the whole message, so that a different error that has come up since stays
            // on show.
            if (m_session.enhanceError() == LineEditError::editorUnavailable().message())
                m_session.setEnhanceError(std::nullopt);
        });
    connect(m_transcriptEditor, &NativeTextEditor::spanEdited, this,
            [this](const TextChange& change, const QString& inserted, int cursor) {
                // An editor showing the session's very transcript brings it up to date with the change alone.
                const bool inStep = m_transcriptRevisionInEditor == m_session.transcriptRevision();
                // When the editor is out of step, the change's positions would refer to another
                // text. It is then not tried, and the whole text is set, as it is when the session
                // turns the change down.
                if (!inStep || !m_session.editTranscript(change, inserted, cursor))
                    m_session.setTranscript(m_transcriptEditor->text(), cursor);
                // The editor already holds this text. Recording the new revision lets
                // showTranscriptInEditor() return early, so a refresh after a keystroke does not
                // set the text again.
                m_transcriptRevisionInEditor = m_session.transcriptRevision();
            });
    connect(m_transcriptEditor, &NativeTextEditor::cursorLocationEdited, this,
            [this](int cursor) { m_session.setTranscriptCursor(cursor); });
    // Works on a copy of the list and hands it back whole, with the body replaced in the version
    // whose id is selected. The list then differs from the one kept after a deletion, so typing
    // into a version also ends a pending Undo.
    connect(m_versionEditor, &NativeTextEditor::textEdited, this, [this](const QString& text, int) {
        QList<TranscriptVersion> versions = m_session.versions();
        for (TranscriptVersion& version : versions)
            if (version.id == m_session.selectedVersionId())
                version.body = text;
        m_session.setVersions(versions);
    });
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::selectedVersionId)
            m_renderChoice.reset(); // every newly selected version starts in its automatic mode
        // The Undo of a deletion lasts until the note changes: an edit, an enhance, a reset or a restore made
        // another note, in which the old place means nothing.
        const bool noteChanged = field == SessionStore::Field::transcriptText ||
                                 (field == SessionStore::Field::versions && m_versionsAfterDelete &&
                                  m_session.versions() != *m_versionsAfterDelete);
        // A versions change that leaves the list as the deletion left it keeps the Undo. For
        // example, deleting B from A, B, C keeps A, C for comparison: news of the same A, C
        // changes nothing, while a retyped body in A, or a new D, drops the list and its notice
        // together. A change of the transcript text ends the Undo without a comparison.
        if (noteChanged && m_versionsAfterDelete) {
            m_versionsAfterDelete.reset();
            m_statusLine->dismiss();
        }
    });
    // Clear, restore and import end the session: its notices and their steps (an Undo included) end with it.
    m_session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, this, [this] {
        m_versionsAfterDelete.reset();
        m_statusLine->endSession();
    });
    connect(m_receiptChip, &SmartEditReceiptChip::undoRequested, this,
            [this](const QUuid& versionId, const SmartEditReceiptEntry& entry) {
                m_receiptActions.undo(versionId, entry);
            });
    connect(m_receiptChip, &SmartEditReceiptChip::disableRequested, this,
            [this](const SmartEditReceiptEntry& entry) { m_receiptActions.disable(entry); });
    connect(m_receiptChip, &SmartEditReceiptChip::appeared, this,
            [this](const QUuid& versionId) { m_receiptActions.markShown(versionId); });
    using Field = SessionStore::Field;
    // These are the session fields refresh() draws from. If refresh() comes to read another one,
    // it belongs in this list too, or its change would stay off the screen until something else
    // causes a refresh.
    new SessionFieldRefresh(
        m_session,
        {Field::versions, Field::selectedVersionId, Field::isProcessing, Field::enhanceError, Field::medicationCheck,
         Field::smartEditReceipts, Field::versionWarnings, Field::isRecording, Field::detectedPIISpans,
         Field::transcriptText, Field::transcriptCursor, Field::partialSegment},
        [this] { refresh(); }, this);
    // The import's progress moves only the chip's bar and text.
    new SessionFieldRefresh(
        m_session, {Field::fileImportProgress},
        [this] { m_versionBar->setFileImportProgress(m_session.fileImportProgress()); }, this);
    m_versionBar->setFileImportProgress(m_session.fileImportProgress());
    // Draws the state the session already has, since a window can open over a session with a note
    // in it. It comes last because it touches nearly every widget set up above.
    refresh();
}

// The page last chosen by showPage(), which may be the rendered or the highlighted view as well as
// an editor. It is still the answer while streaming hides the host, and so tells where the focus
// returns afterwards.
QWidget* NotePanel::currentEditor() const { return m_host->currentWidget(); }

// Brings the transcript editor up to the session's text by the cheapest way that works: nothing
// when the revisions match, the edits made since when the session can list them, the whole text
// otherwise. With the editor at revision 7 and the session at 9, the edits since 7 are applied in
// order and the editor then counts as being at 9.
void NotePanel::showTranscriptInEditor() {
    const quint64 revision = m_session.transcriptRevision();
    if (m_transcriptRevisionInEditor == revision)
        return; // shown already: a keystroke's refresh does not compare a long note with itself
    // Dictation since the revision shown goes in as edits: the clinician's undo history and the layout of the rest
    // of the note stay. A transcript replaced whole (restore, Clear) is shown whole.
    if (m_transcriptRevisionInEditor) {
        // An empty list of edits passes as exact and just moves the revision on. If one edit
        // cannot be applied, the rest are skipped and the code falls through to setText(), which
        // replaces whatever the earlier edits had already changed.
        if (const auto edits = m_session.transcriptEditsSince(*m_transcriptRevisionInEditor)) {
            const bool exact = std::all_of(edits->cbegin(), edits->cend(), [this](const auto& edit) {
                return m_transcriptEditor->applyChange(edit.change, edit.inserted, edit.continuesUtterance);
            });
            if (exact) {
                m_transcriptRevisionInEditor = revision;
                return;
            }
        }
    }
    // When the text read back differs from the session's, the revision is left empty. It then
    // matches no revision: the next refresh sets the text whole again, and the next typed change
    // is stored as a whole text, which brings both sides back in step.
    m_transcriptEditor->setText(m_session.transcriptText());
    // The editor turns line breaks of other kinds into paragraphs: its changes are then changes of another text.
    if (m_transcriptEditor->text() == m_session.transcriptText())
        m_transcriptRevisionInEditor = revision;
    else
        m_transcriptRevisionInEditor.reset();
}

bool NotePanel::eventFilter(QObject* watched, QEvent* event) {
    // The streamed view shows and hides itself as the streamed text comes and goes, also while the panel is hidden
    // (the "to parent" events); a hide on screen is caught before the focus would move on.
    const QEvent::Type type = event->type();
    if (watched == m_streamingView &&
        (type == QEvent::Show || type == QEvent::Hide || type == QEvent::ShowToParent || type == QEvent::HideToParent))
        showStreamedNoteOrEditor();
    // The event is observed and not consumed, so the streaming view still handles its own showing
    // and hiding.
    return QFrame::eventFilter(watched, event);
}

// Swaps the host and the streaming view, keeping the host hidden exactly while the view is shown.
// Visibility is asked relative to this panel, because a plain isVisible() would be false for both
// whenever the panel itself is off screen.
void NotePanel::showStreamedNoteOrEditor() {
    const bool streaming = m_streamingView->isVisibleTo(this);
    // One showing can send both a Show and a ShowToParent event. The second finds the host already
    // hidden and ends here, without touching the focus again.
    if (m_host->isHidden() == streaming)
        return;
    // The focus goes along, so that the keyboard stays on the note instead of jumping to the next control.
    QWidget* leaving = streaming ? static_cast<QWidget*>(m_host) : m_streamingView;
    // Has to be asked before the host is hidden, since hiding a focused widget moves the focus
    // elsewhere. With no focused widget the answer is false, and the focus is left alone.
    const bool focusLeaves = leaving->isAncestorOf(QApplication::focusWidget());
    m_host->setVisible(!streaming);
    if (focusLeaves)
        (streaming ? static_cast<QWidget*>(m_streamingView->textView()) : currentEditor())->setFocus();
}

// The page takes the host's size before its text is set: a long note is then laid out once, at the width it is
// shown at, instead of first at the stale width of a page that was hidden.
void NotePanel::showPage(int page) {
    m_host->setCurrentIndex(page);
    m_host->layout()->activate();
}

// The marks for the version's present body, or none when the session has no check for that
// version. The render choice, the toggle's block and the editor's marks all come from this one
// function, so they cannot disagree about whether something is highlighted.
QList<MedicationHighlight> NotePanel::medicationHighlights(const TranscriptVersion& version) const {
    const auto check = m_session.medicationCheck().constFind(version.id);
    if (check == m_session.medicationCheck().cend())
        return {};
    return MedicationHighlights::highlights(check->tags, check->findings, version.body);
}

// False for the original transcript, which has no version and hence no rendered page. For a
// version, the choice is made from its body, whether a recording runs and whether medication marks
// are present, so a change in one of these can switch the page without a click.
bool NotePanel::focusedVersionIsRendered() const {
    const TranscriptVersion* version = NoteFocus::focusedVersion(m_session.versions(), m_session.selectedVersionId());
    return version &&
           m_renderChoice.isRendered(version->body, m_session.isRecording(), !medicationHighlights(*version).isEmpty());
}

// Sets the marks and the source of suggestions together. Without a check for this version, the
// provider is cleared as well, since the editor is shared by all versions and would otherwise go
// on answering from the version shown before.
void NotePanel::showMedicationCheck(const TranscriptVersion& version) {
    m_versionEditor->setMedicationHighlights(medicationHighlights(version));
    const auto check = m_session.medicationCheck().constFind(version.id);
    if (check == m_session.medicationCheck().cend()) {
        m_versionEditor->setMedicationCandidateProvider(nullptr);
        return;
    }
    // The check and the body are copied into the provider, so a later click is matched against the
    // same text the marks were made for, even if the session has moved on. The drug list is read
    // at the click instead, so the user's additions made in the meantime count.
    m_versionEditor->setMedicationCandidateProvider(
        [state = *check, body = version.body](const MedicationHighlight& highlight) {
            return MedicationHighlights::candidatesForHighlight(highlight, state, body,
                                                                DrugLexicon::entriesWithUserAdditions());
        });
}

// No version, no check for it, or a check with nothing to report all end as an empty status, which
// hides the banner. Otherwise the spinner shows while tagging runs and the pill once it has ended,
// so one of the two stands beside the text.
void NotePanel::showMedicationStatus(const TranscriptVersion* version) {
    const auto check =
        version ? m_session.medicationCheck().constFind(version->id) : m_session.medicationCheck().cend();
    const std::optional<MedicationCheckStatus> status =
        check == m_session.medicationCheck().cend() ? std::nullopt : MedicationCheckStatus::of(*check, version->body);
    m_medicationBanner->setVisible(status.has_value());
    m_medicationText->setText(status ? status->text : QString());
    m_medicationSpinner->setVisible(status && status->isTagging);
    m_medicationPill->setVisible(status && !status->isTagging);
}

// The chip needs something to tell: an active entry, a directive name or a chain. A receipt whose
// entries are all inactive still shows if it names one directive; with all three lists empty the
// chip is dismissed, as it is for the original transcript.
void NotePanel::showReceiptChip(const TranscriptVersion* version) {
    const std::optional<SmartEditReceipt> receipt = version ? m_receiptActions.receipt(version->id) : std::nullopt;
    if (!receipt ||
        (receipt->activeEntries().isEmpty() && receipt->directiveNames.isEmpty() && receipt->chain.isEmpty())) {
        m_receiptChip->dismiss();
        return;
    }
    m_receiptChip->present(version->id, *receipt, m_receiptActions.canUndo(version->id));
}

// Removes a version and offers an Undo that can put it back in its place. An id not in the list is
// ignored, so a second request for the same version does nothing.
void NotePanel::deleteVersion(const QUuid& id) {
    QList<TranscriptVersion> versions = m_session.versions();
    const auto found = std::find_if(versions.cbegin(), versions.cend(),
                                    [&](const TranscriptVersion& version) { return version.id == id; });
    if (found == versions.cend())
        return;
    // The place is kept for the Undo: deleting B from A, B, C notes index 1 and leaves A, C, and
    // inserting at 1 gives A, B, C again. The index and the two flags below must be read before
    // the selection, the list and the chips change.
    const qsizetype index = found - versions.cbegin();
    const TranscriptVersion removed = versions.takeAt(index);
    const bool wasSelected = m_session.selectedVersionId() == id;
    // Delete on a chip: the chip goes, and the keyboard goes on to the Undo.
    const bool fromTheChips = m_versionBar->isAncestorOf(QApplication::focusWidget());
    if (wasSelected)
        m_session.setSelectedVersionId(std::nullopt);
    // The selection was cleared first, so that it does not name a version that has left the list.
    // With an earlier Undo still open, this change also ends that one, which is why the new list
    // is recorded and the new notice offered afterwards.
    m_session.setVersions(versions);
    Q_EMIT versionListEdited();
    m_versionsAfterDelete = versions;
    m_statusLine->offer(
        QStringLiteral("Deleted \u201C%1\u201D.").arg(removed.title), QStringLiteral("Undo"),
        [this, removed, index, wasSelected] { undoDelete(removed, index, wasSelected); },
        NoteStatusLine::Lasts::untilReplaced);
    if (fromTheChips)
        m_statusLine->stepButton()->setFocus();
}

// Must run while m_versionsAfterDelete is set, as it is read without a check; the handlers that
// clear it also take the notice down. The member is emptied before the session changes, so the
// restored list is not mistaken for an edit that ends an Undo. The version goes back into the list
// before it is selected, so the selection finds it.
void NotePanel::undoDelete(const TranscriptVersion& version, qsizetype index, bool wasSelected) {
    QList<TranscriptVersion> versions = *std::exchange(m_versionsAfterDelete, std::nullopt);
    versions.insert(index, version);
    m_session.setVersions(versions);
    if (wasSelected)
        m_session.setSelectedVersionId(version.id);
    Q_EMIT versionListEdited();
}

// Not a session field, so no change signal would bring the download button up to date: refresh()
// is called directly.
void NotePanel::setOffersLocalModelDownload(bool offered) {
    m_offersLocalModelDownload = offered;
    refresh();
}

// Null is allowed and takes the capture handler off both views. The panel keeps a plain pointer
// and the handlers hold a copy of it, so the object must live as long as it is set here.
void NotePanel::setSmartEditCapture(SmartEditCapture* capture) {
    m_smartEditCapture = capture;
    refresh();
}

// One source for the words, because refresh() withdraws the notice by the same text with which it
// was shown. Two separate strings could drift apart and leave the notice standing.
QString NotePanel::renderedTypingNotice() {
    return QStringLiteral("The note is shown rendered, so typing does not change it: turn off \u201CAa\u201D "
                          "or double-click the note to edit its text.");
}

// Redraws the card from the session and the panel's own settings: chips, banners, page,
// placeholder, then the lines below. It may be called at any time and works from the whole state,
// not from what changed, so callers need not say why they call.
void NotePanel::refresh() {
    m_versionBar->setVersions(m_session.versions(), m_session.selectedVersionId());
    m_versionBar->setTranscribingFile(m_session.isProcessing());

    const std::optional<QString>& error = m_session.enhanceError();
    m_errorBanner->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    // The refusal is recognised by its message, from either of two sources. A refusal over unfound
    // names offers sending with the words hidden and sending with pattern-only redaction, plus the
    // download if it is on offer; another refusal leaves out the hidden words; an error that is no
    // refusal gets none of the three.
    const bool refusedToSend =
        error && (CloudBoundText::isNotSentMessage(*error) || CommandCloudCall::isNotSentMessage(*error));
    m_downloadLocalModel->setVisible(refusedToSend && m_offersLocalModelDownload);
    m_hiddenWordsSend->setVisible(refusedToSend && CloudBoundText::isUnfoundNamesMessage(*error));
    m_patternOnlySend->setVisible(refusedToSend);
    // Depends on what the session says can be retried and not on the message, so an error from
    // some other step shows no Retry here.
    m_retry->setVisible(error && m_session.enhanceErrorRetry() == SessionStore::ErrorRetry::enhance);
    const std::optional<QString> tab = error ? settingsTabNamedIn(*error) : std::nullopt;
    m_openSettings->setVisible(tab.has_value());
    m_openSettings->setText(tab ? QStringLiteral("Open ") + settingsTabPath(*tab) : QString());

    // Null means the original transcript is on show. The version's warning, medication banner,
    // receipt chip and toggle below are then all hidden, and the page is one of the two transcript
    // pages.
    const TranscriptVersion* version = NoteFocus::focusedVersion(m_session.versions(), m_session.selectedVersionId());
    const std::optional<QString> warning = version ? m_session.versionWarning(version->id) : std::nullopt;
    m_versionWarning->setVisible(warning.has_value());
    m_versionWarning->setText(warning ? QStringLiteral("\u26a0 ") + *warning : QString());
    showMedicationStatus(version);
    showReceiptChip(version);
    const bool rendered = focusedVersionIsRendered();
    const bool checkUnresolved = version && !medicationHighlights(*version).isEmpty();
    m_renderToggle->setVisible(version != nullptr);
    m_renderToggle->setRendered(rendered);
    m_renderToggle->setBlockedByMedicationCheck(checkUnresolved);

    const QList<DetectedSpan>& spans = m_session.detectedPIISpans();
    // The identifiers found belong to the transcript, so a selected version shows none. During a
    // recording the plain editor stays up, since it is the page that follows the dictation and its
    // caret.
    const bool highlighting = !version && !spans.isEmpty() && !m_session.isRecording();
    SmartEditCaptureMenu::Handler handler;
    if (version && m_smartEditCapture)
        handler = [capture = m_smartEditCapture, id = version->id, body = version->body](const QString& selection) {
            capture->begin(selection, id, body);
        };
    // Both views get the handler whichever is shown, and an empty one clears what an earlier
    // version left behind. The version's id and body are copied into it, so a selection is handed
    // on with the text it was made in.
    m_versionEditor->setSmartEditCaptureHandler(handler);
    m_renderedView->setSmartEditCaptureHandler(handler);
    if (!version || !rendered)
        m_statusLine->withdraw(renderedTypingNotice()); // the raw text shown takes typing again
    // The page on show alone is given its text; the others may hold older text until they are
    // chosen again, when this same step fills them. The order of the cases matters: a version
    // comes before the highlights, and the plain transcript is what remains.
    if (version && rendered) {
        showPage(renderedPage);
        m_renderedView->setMarkdown(version->body);
    } else if (version) {
        showPage(versionPage);
        m_versionEditor->setText(version->body);
        m_versionEditor->setRecording(false);
        showMedicationCheck(*version);
    } else if (highlighting) {
        showPage(highlightedPage);
        m_highlighted->setTranscript(m_session.transcriptText(), spans);
    } else {
        showPage(transcriptPage);
        showTranscriptInEditor();
        // Comes after the text, because the cursor is a place in the transcript just shown and may
        // lie beyond the end of the former one.
        m_transcriptEditor->setCursorLocation(m_session.transcriptCursor());
        m_transcriptEditor->setRecording(m_session.isRecording());
    }
    m_placeholder->setVisible(!version && m_session.transcriptLength() == 0);
    // The label is in no layout, so it has to take its size from its text itself.
    m_placeholder->adjustSize();
    if (m_placeholder->isVisibleTo(m_transcriptEditor)) { // where the first typed character would go
        // A fresh cursor stands at the document's start, and its rectangle is given in the
        // viewport's coordinates. The placeholder is a child of that viewport, so the point can be
        // used as it is.
        QPoint at = m_transcriptEditor->cursorRect(QTextCursor(m_transcriptEditor->document())).topLeft();
        // While recording the red microphone stands at the caret: the words begin beside it, not under it.
        if (const MicCaretIndicator* mark = m_transcriptEditor->caretIndicator())
            at.setX(std::max(at.x(), mark->geometry().right() + 1 + placeholderGapPx));
        // An example: with the caret at x 4 and a microphone covering 4 to 19, the words start at
        // the larger of 4 and 19 + 1 + 2, which is 22. The 1 is there because right() names the
        // last pixel inside the rectangle.
        m_placeholder->move(at);
    }

    m_redactionBanner->setVisible(highlighting);
    m_redactionBanner->setText(QStringLiteral("\U0001F6E1 ") +
                               IdentifierHighlights::bannerText(IdentifierHighlights::distinctIdentifierCount(spans)));
    const QString& partial = m_session.partialSegment();
    // The partial segment is kept apart from the transcript, so it gets a line of its own below
    // the note. It is hidden while a version is shown and returns with the original if there is
    // still one.
    m_partialLine->setVisible(!version && !partial.isEmpty());
    m_partialLine->setText(QStringLiteral("\u223f ") + partial);
}

} // namespace vantrel
