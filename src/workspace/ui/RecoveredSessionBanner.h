// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/ui/ConfirmationBox.h"

#include <QFrame>

class QPushButton;

namespace vantrel {

class SessionRecovery;

/**
 * The Workbench's notice while it shows a session put back from its recovery copy: says so, and offers to keep
 * it in History or discard it (asked first, when a confirmation is given). Hidden otherwise.
 */
class RecoveredSessionBanner : public QFrame {
    Q_OBJECT

public:
    /// `recovery` must outlive the banner.
    RecoveredSessionBanner(SessionRecovery& recovery, Confirm confirm, QWidget* parent = nullptr);

    QPushButton* keepButton() const { return m_keep; }
    QPushButton* discardButton() const { return m_discard; }

private:
    void discard();

    SessionRecovery& m_recovery;
    Confirm m_confirm;
    QPushButton* m_keep;
    QPushButton* m_discard;
};

} // namespace vantrel
