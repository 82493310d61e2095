// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/CrashProtectionBanner.h"

#include "session/SessionStore.h"
#include "workspace/SessionRecovery.h"
#include "workspace/ui/BannerTextColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace vantrel {

// Shows or hides itself by what SessionRecovery reports about the crash copy. A protection change
// refreshes it at once, while session edits go through refreshSoon, which merges them. Try Again
// only calls the recovery; the banner changes when protectionChanged comes back.
CrashProtectionBanner::CrashProtectionBanner(SessionRecovery& recovery, SessionStore& session, QWidget* parent)
    : QFrame(parent), m_recovery(recovery), m_title(new QLabel(QStringLiteral("Crash protection is off"), this)),
      m_reason(new QLabel(this)), m_tryAgain(new QPushButton(QStringLiteral("Try Again"), this)) {
    setObjectName(QStringLiteral("crashProtectionBanner"));
    QHBoxLayout* row = warningBannerRow(this, m_title, m_reason);
    m_tryAgain->setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard with the note
    row->addWidget(m_tryAgain, 0, Qt::AlignTop);
    connect(m_tryAgain, &QPushButton::clicked, &m_recovery, &SessionRecovery::tryAgain);
    connect(&m_recovery, &SessionRecovery::protectionChanged, this, &CrashProtectionBanner::refresh);
    connect(&session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using Field = SessionStore::Field;
        // isHidden() reflects the banner's own setVisible() from refresh(), not whether its window
        // is on screen, so the text also keeps up on a page that is not showing.
        if (!isHidden() &&
            (field == Field::transcriptText || field == Field::versions || field == Field::activeHistoryId))
            refreshSoon();
    });
    refresh();
}

void CrashProtectionBanner::refreshSoon() {
    // Three edits in one turn queue one refresh: the first finds false and sets the flag, the
    // other two find true and return.
    if (std::exchange(m_refreshQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change arriving during it can queue another.
        m_refreshQueued = false;
        refresh();
    });
}

void CrashProtectionBanner::refresh() {
    const std::optional<QString>& off = m_recovery.protectionOff();
    // With protection on, the old text stays in the label, unseen because the banner is hidden
    // below.
    if (off)
        m_reason->setText(*off + QLatin1Char(' ') + m_recovery.crashWouldLose());
    m_tryAgain->setVisible(off && m_recovery.waitsForKeyring());
    setVisible(off.has_value());
}

} // namespace vantrel
