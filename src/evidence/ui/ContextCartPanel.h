// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "records/Snippet.h"

#include <QFrame>
#include <QList>
#include <QTimer>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class ContextCart;
class SessionStore;
class SnippetRow;

/**
 * The context cart: the session's reference snippets that go with the transcript to the model on the next
 * enhance. Lists them, composes a new one from pasted text with a live preview of what the clean-up will
 * remove, switches a cleaned snippet to its original text and back, removes snippets, empties the cart, and
 * asks for a PDF import, whose notice it then shows above the snippets.
 *
 * The panel keeps no cart data: every change goes through the ContextCart. Its draft and messages live for one
 * presentation; make a new panel each time it is shown. It does not scroll: its holder (a popover) fits it
 * into the screen's room. GUI thread only; the preview's clean-up runs on the
 * thread pool, after a short pause in typing, and only the newest draft's result is shown.
 */
class ContextCartPanel : public QFrame {
    Q_OBJECT

public:
    /// The width it is laid out for, in pixels.
    static constexpr int preferredWidth = 380;

    /// Where the clean-up preview stands against the draft.
    enum class PreviewState {
        current,  ///< the preview, the projected total and the add rule follow the draft as it is
        waiting,  ///< the draft changed; its clean-up starts after a short pause in typing
        cleaning, ///< the draft's clean-up runs off the GUI thread
    };

    /// Resolves the cart's limit, so that the texts and the add rule use the current one.
    ContextCartPanel(ContextCart& cart, std::optional<QString> fileNotice, QWidget* parent = nullptr);
    /// Cancels a preview clean-up still running; its result is dropped.
    ~ContextCartPanel() override;

    /// "Add to cart" may run: the draft adds at least one character, the cart has room for one more snippet
    /// and for the draft's cleaned length. While the preview is not current this judges the draft it last
    /// showed; the add itself always cleans the draft as it is at the click.
    bool canAddDraft() const;
    PreviewState previewState() const;
    void addDraft();
    void toggleSnippetText(const QUuid& snippetId);

    // Parts, for the workspace's focus handling and for tests.
    QLabel* caption() const { return m_caption; }
    QFrame* noticeBanner() const { return m_notice; }
    QLabel* noticeText() const { return m_noticeText; }
    QToolButton* noticeDismissButton() const { return m_noticeDismiss; }
    QWidget* emptyState() const { return m_empty; }
    QList<SnippetRow*> rows() const { return m_rows; }
    QPlainTextEdit* draftEditor() const { return m_draft; }
    QPushButton* pdfButton() const { return m_pdf; }
    QLabel* cleanupPreview() const { return m_preview; }
    QLabel* rejectionLine() const { return m_rejection; }
    QLabel* successLine() const { return m_success; }
    QLabel* totalLine() const { return m_total; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();
    /// "Add a PDF file": the workspace hides the panel and opens its file picker.
    void importPdfRequested();
    /// The clinician dismissed the import notice.
    void fileNoticeDismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismissNotice();
    void refreshDraftPreview(bool changedByClinician);
    void startPreviewCleanup();
    void rebuildRows();
    void refresh();
    void setMessage(QLabel* line, const std::optional<QString>& text);
    QString limitText() const;

    ContextCart& m_cart;
    SessionStore& m_session;
    std::optional<QString> m_fileNotice;
    qint64 m_draftCleanedCount = 0;
    qint64 m_draftCleanupSaving = 0;
    bool m_clearingDraft = false;
    QTimer m_previewDelay;
    Task m_previewCleanup;
    QList<Snippet> m_shownCart;

    QLabel* m_caption;
    QFrame* m_notice;
    QLabel* m_noticeText;
    QToolButton* m_noticeDismiss;
    QWidget* m_empty;
    QVBoxLayout* m_rowsColumn;
    QList<SnippetRow*> m_rows;
    QPlainTextEdit* m_draft;
    QPushButton* m_pdf;
    QLabel* m_preview;
    QLabel* m_rejection;
    QLabel* m_success;
    QLabel* m_total;
    QPushButton* m_reset;
    QPushButton* m_add;
    QToolButton* m_close;
};

} // namespace vantrel
