// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace vantrel {

class SessionStore;

/// The "Logs" tab: the four pipeline status lines and the session's debug log, newest first, with Copy All.
class LogsSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit LogsSettingsTab(SessionStore& session, QWidget* parent = nullptr);

    /// Puts the whole log on the clipboard, oldest first.
    void copyAllEvents();

private:
    void refreshStatuses();
    void refreshEvents();

    SessionStore& m_session;
    QLabel* m_count;
    QPushButton* m_copyAll;
    QList<QLabel*> m_statusValues;
    QStackedWidget* m_body;
    QListWidget* m_events;
};

} // namespace vantrel
