// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace vantrel {

class SessionRecovery;
class SessionStore;

/**
 * The Workbench's notice while no crash copy of the session can be kept: says that crash protection is off, why,
 * what a crash would lose now and the step that helps (SessionRecovery::protectionOff()). Hidden while the copy is
 * written. What a crash would lose follows the note, refreshed once per event-loop turn while shown.
 */
class CrashProtectionBanner : public QFrame {
    Q_OBJECT

public:
    /// `recovery` and `session` must outlive the banner.
    CrashProtectionBanner(SessionRecovery& recovery, SessionStore& session, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* reason() const { return m_reason; }
    /// Shown while the keyring kept the key back: asks it once more.
    QPushButton* tryAgain() const { return m_tryAgain; }

private:
    void refresh();
    void refreshSoon();

    SessionRecovery& m_recovery;
    QLabel* m_title;
    QLabel* m_reason;
    QPushButton* m_tryAgain;
    bool m_refreshQueued = false;
};

} // namespace vantrel
