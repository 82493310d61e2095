// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/MarkdownRenderChoice.h"
#include "records/MedicationHighlight.h"
#include "records/TranscriptVersion.h"
#include "workspace/SmartEditReceiptActions.h"

#include <QFrame>
#include <QList>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vantrel {

class BusySpinner;
class EditorEditTarget;
class HighlightedTranscriptView;
class MarkdownRenderToggle;
class MarkdownRenderedView;
class NativeTextEditor;
class SessionStore;
class Settings;
class SmartEditCapture;
class SmartEditReceiptChip;
class SmartEditStore;
class StreamingNoteView;
class NoteStatusLine;
class VersionBar;

/**
 * The note card: the version chips with the smart-edit receipt chip and the rendered/raw toggle, the enhance error
 * banner, the focused version's medication-check line, and the editor host: the live transcript (editable, or read-only
 * with the identifiers the privacy pre-pass found highlighted), the selected version's editor, or the version rendered
 * as markdown.
 *
 * Holds the one piece of view state of the note: the clinician's rendered-or-raw choice, cleared whenever
 * another version is selected. Everything else is read from the session once per turn of the event loop after a
 * field it shows changed.
 */
class NotePanel : public QFrame {
    Q_OBJECT

public:
    /// `smartEdits` is where the receipt chip's undo and turning off are counted; none without saved edits.
    NotePanel(SessionStore& session, Settings& settings, EditorEditTarget* editTarget,
              SmartEditStore* smartEdits = nullptr, QWidget* parent = nullptr);

    /// Said when typing reaches the rendered note; taken back once the raw text shows.
    static QString renderedTypingNotice();

    VersionBar* versionBar() const { return m_versionBar; }
    MarkdownRenderToggle* renderToggle() const { return m_renderToggle; }
    /// What the smart edits did to the selected version; hidden when it has no receipt to show.
    SmartEditReceiptChip* receiptChip() const { return m_receiptChip; }
    QWidget* enhanceErrorBanner() const { return m_errorBanner; }
    /// Offered with the refusal to send while redaction is on and the on-device check cannot run.
    QPushButton* downloadLocalModelButton() const { return m_downloadLocalModel; }
    QPushButton* patternOnlySendButton() const { return m_patternOnlySend; }
    QPushButton* hiddenWordsSendButton() const { return m_hiddenWordsSend; }
    /// Shown when the error sends the clinician to a Settings tab; opens it.
    QPushButton* openSettingsButton() const { return m_openSettings; }
    /// Shown with a failure of Enhance, which it runs again.
    QPushButton* retryButton() const { return m_retry; }
    /// Whether the workspace can fetch the local model, so the refusal may offer it.
    void setOffersLocalModelDownload(bool offered);
    QWidget* medicationBanner() const { return m_medicationBanner; }
    QLabel* medicationStatusText() const { return m_medicationText; }
    /// Turns while the tag pass runs; the pill stands in its place otherwise.
    BusySpinner* medicationSpinner() const { return m_medicationSpinner; }
    /// Whatever the host shows now: the transcript editor, the highlighted transcript, a version editor or
    /// the rendered note.
    QWidget* currentEditor() const;
    NativeTextEditor* transcriptEditor() const { return m_transcriptEditor; }
    NativeTextEditor* versionEditor() const { return m_versionEditor; }
    MarkdownRenderedView* renderedView() const { return m_renderedView; }
    HighlightedTranscriptView* highlightedTranscript() const { return m_highlighted; }
    QLabel* redactionBanner() const { return m_redactionBanner; }
    /// What the shown version's making may have let out (identifiers sent to the cloud); hidden for most.
    QLabel* versionWarning() const { return m_versionWarning; }
    QLabel* partialLine() const { return m_partialLine; }
    QLabel* placeholder() const { return m_placeholder; }
    /// The streamed enhance output, over the editor while an enhance streams.
    StreamingNoteView* streamingNoteView() const { return m_streamingView; }
    /// "Deleted …" with Undo after a version is deleted, until the note next changes.
    NoteStatusLine* statusLine() const { return m_statusLine; }
    /// Where "Save as SmartEdit…" of the version editor and the rendered note sends the selection, with the
    /// shown version; none: neither view offers it.
    void setSmartEditCapture(SmartEditCapture* capture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    /// A version was removed from the chips or put back; the workspace saves the session to the history.
    void versionListEdited();
    void localModelDownloadRequested();
    /// One send with pattern-only redaction, chosen from the refusal.
    void patternOnlySendRequested();
    void hiddenWordsSendRequested();
    void settingsTabRequested(const QString& tab);
    void retryRequested();

private:
    void refresh();
    /// The streamed note while it is shown, else the editor host: one or the other, never one over the other.
    void showStreamedNoteOrEditor();
    void showPage(int page);
    void showTranscriptInEditor();
    void deleteVersion(const QUuid& id);
    /// Puts the deleted `version` back at `index` of the versions the deletion left.
    void undoDelete(const TranscriptVersion& version, qsizetype index, bool wasSelected);
    bool focusedVersionIsRendered() const;
    /// The medication highlights of `version`'s check in its body; none without a check.
    QList<MedicationHighlight> medicationHighlights(const TranscriptVersion& version) const;
    /// The version editor's highlights and pick-menu candidates for `version`.
    void showMedicationCheck(const TranscriptVersion& version);
    /// The medication line of the focused version (`version`, none for the live transcript).
    void showMedicationStatus(const TranscriptVersion* version);
    void showReceiptChip(const TranscriptVersion* version);

    SessionStore& m_session;
    MarkdownRenderChoice m_renderChoice;
    SmartEditReceiptActions m_receiptActions;
    VersionBar* m_versionBar;
    SmartEditReceiptChip* m_receiptChip;
    MarkdownRenderToggle* m_renderToggle;
    QWidget* m_errorBanner;
    QLabel* m_errorText;
    QPushButton* m_downloadLocalModel;
    QPushButton* m_hiddenWordsSend;
    QPushButton* m_patternOnlySend;
    QPushButton* m_openSettings;
    QPushButton* m_retry;
    bool m_offersLocalModelDownload = false;
    SmartEditCapture* m_smartEditCapture = nullptr;
    QWidget* m_medicationBanner;
    BusySpinner* m_medicationSpinner;
    QLabel* m_medicationPill;
    QLabel* m_medicationText;
    QLabel* m_versionWarning;
    QStackedWidget* m_host;
    NativeTextEditor* m_transcriptEditor;
    /// The transcript revision the editor shows exactly, if any: while it stands, the editor's changes reach the
    /// session as spans.
    std::optional<quint64> m_transcriptRevisionInEditor;
    HighlightedTranscriptView* m_highlighted;
    NativeTextEditor* m_versionEditor;
    MarkdownRenderedView* m_renderedView;
    QLabel* m_placeholder;
    QLabel* m_redactionBanner;
    QLabel* m_partialLine;
    StreamingNoteView* m_streamingView;
    NoteStatusLine* m_statusLine;
    std::optional<QList<TranscriptVersion>> m_versionsAfterDelete; ///< while the last deletion can be undone
};

} // namespace vantrel
