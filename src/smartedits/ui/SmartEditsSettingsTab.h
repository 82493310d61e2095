// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"
#include "smartedits/SmartEditsListing.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace vantrel {

class ContentPlaceholder;
class LazyRowListView;
class PromptStore;
class RowCountModel;
class SmartEditEditor;
class SmartEditStore;

/**
 * The "SmartEdits" settings tab: every saved smart edit with the count, in sections by the prompts they
 * apply to; a switch per edit, the editor sheet from a click or the row's menu, and deletion after a
 * confirmation. While the store is still opening its file the tab says so in place of the list; when it
 * cannot open or save its file the tab says so above the list and offers Retry, and it says when the edits
 * were opened from the backup copy. It changes the
 * store only through the store's operations and follows it, and the prompt titles, as they change.
 *
 * GUI thread only. Everything passed in must outlive the tab.
 */
class SmartEditsSettingsTab : public QWidget {
    Q_OBJECT

public:
    SmartEditsSettingsTab(SmartEditStore& store, PromptStore& prompts, QWidget* parent = nullptr);

    /// Opens the editor sheet on the stored edit with `id` (window-modal, not waited for); its Save updates
    /// the store. None without such an edit.
    SmartEditEditor* edit(const QUuid& id);
    /// Asks before deleting the edit with `id`; "Delete" removes it.
    QMessageBox* confirmDelete(const QUuid& id);

    LazyRowListView* list() const { return m_list; }
    /// The edit being edited, while its sheet is open.
    std::optional<QUuid> editingId() const;

private:
    void refresh();
    QWidget* buildRow(int row, QWidget* parent);

    SmartEditStore& m_store;
    PromptStore& m_prompts;
    QLabel* m_count;
    QLabel* m_status;
    QWidget* m_notice;
    QLabel* m_noticeTitle;
    QLabel* m_noticeExplanation;
    QLabel* m_noticeReason;
    QPushButton* m_retry;
    QStackedWidget* m_content;
    RowCountModel* m_rows;
    LazyRowListView* m_list;
    ContentPlaceholder* m_placeholder;
    QList<SmartEditsListing::Row> m_shown; ///< the list's rows, worked out once per change
    QPointer<SmartEditEditor> m_editing;
    std::optional<QUuid> m_editingId;
    QPointer<QMessageBox> m_pendingDelete;
};

} // namespace vantrel
