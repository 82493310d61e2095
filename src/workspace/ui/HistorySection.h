// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/ui/ConfirmationBox.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vantrel {

class DictationHistoryStore;
class HistoryListModel;
class HistoryListView;
class SessionStore;

/**
 * The History page: the saved sessions as rows, newest first, with Restore and Delete (HistoryListView);
 * a line while the saved notes are still opening; a banner while the history file cannot be opened, when the
 * last save failed, or after the notes were opened from their backup copy; an empty state when nothing is
 * saved. Deleting a clinical record asks
 * first (`confirm`); restoring replaces the live session and returns to the workbench (`restored`).
 */
class HistorySection : public QWidget {
    Q_OBJECT

public:
    HistorySection(DictationHistoryStore& history, SessionStore& session, Confirm confirm, QWidget* parent = nullptr);

    void restore(const QUuid& id);
    void remove(const QUuid& id);
    /// Puts the keyboard on the rows (the newest first), where Enter restores the row; false, leaving it where it
    /// is, while no rows show (none saved, or still opening).
    bool focusRows();
    /// The list (or the state in its place) asks for its usual least height, but never more than `height`, the
    /// room the page shows, so that all of it can be on show at once.
    void fitListWithin(int height);

    QLabel* headerHint() const { return m_hint; }
    QWidget* failureBanner() const { return m_failureBanner; }
    QLabel* bannerTitle() const { return m_bannerTitle; }
    QWidget* emptyState() const { return m_emptyState; }
    QLabel* openingState() const { return m_openingState; }
    HistoryListView* list() const { return m_list; }
    int rowCount() const;

Q_SIGNALS:
    void restored();

private:
    void refresh();
    void showBanner();

    DictationHistoryStore& m_history;
    SessionStore& m_session;
    Confirm m_confirm;
    QLabel* m_hint;
    QWidget* m_failureBanner;
    QLabel* m_bannerTitle;
    QLabel* m_bannerExplanation;
    QLabel* m_failureReason;
    QWidget* m_emptyState;
    QLabel* m_openingState;
    HistoryListModel* m_model;
    HistoryListView* m_list;
};

} // namespace vantrel
