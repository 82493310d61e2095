// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoredSession.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;

namespace vantrel {

class DictationHistoryStore;
class Popover;

/**
 * One saved dictation in the History section: a header (title, patient, versions and last-saved date,
 * the patient's visits, diagnostics, Restore and Delete), and when expanded the transcript and every
 * version as read-only cards. The row shows its session's header and shares the session's bytes with the
 * history: the transcript and versions are decoded only when the row is opened. It changes nothing itself:
 * Restore and Delete call its owner's actions, at once and without confirmation. The visits count follows
 * `history`.
 */
class HistoryRow : public QFrame {
    Q_OBJECT

public:
    HistoryRow(StoredSession session, std::function<void()> onRestore, std::function<void()> onDelete,
               const DictationHistoryStore& history, QWidget* parent = nullptr);

    const StoredSession& session() const { return m_session; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    /// Whether the diagnostics popover is open.
    bool isShowingInfo() const { return m_showingInfo; }

Q_SIGNALS:
    /// The transcript and versions were shown or hidden: the row's height changed.
    void expandedChanged(bool expanded);

private:
    QWidget* makeHeader();
    QWidget* makeExpandedArea();
    Popover* makeDiagnosticsPopover();
    void showDiagnostics();
    void updateVisitsBadge();

    StoredSession m_session;
    std::function<void()> m_onRestore;
    std::function<void()> m_onDelete;
    const DictationHistoryStore& m_history;
    bool m_expanded = false;
    bool m_showingInfo = false;
    QToolButton* m_disclosure = nullptr;
    QLabel* m_visitsBadge = nullptr;
    QWidget* m_expandedArea = nullptr;
    Popover* m_popover = nullptr;
};

} // namespace vantrel
