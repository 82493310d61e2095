// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/RecoveredSessionBanner.h"

#include "workspace/SessionRecovery.h"
#include "workspace/ui/BannerTextColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace vantrel {

// Offers to keep or discard a recovered session, and is visible just while the recovery has one on
// offer. The recovery holds that state: the banner reads it once when built and again on every
// offerChanged, and keeps no copy of its own. Keep goes straight to the recovery, while Discard
// passes through discard(), which asks first if a confirmation was given.
RecoveredSessionBanner::RecoveredSessionBanner(SessionRecovery& recovery, Confirm confirm, QWidget* parent)
    : QFrame(parent), m_recovery(recovery), m_confirm(std::move(confirm)),
      m_keep(new QPushButton(QStringLiteral("Keep in History"), this)),
      m_discard(new QPushButton(QStringLiteral("Discard"), this)) {
    setObjectName(QStringLiteral("recoveredSessionBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* reason = new QLabel(
        QStringLiteral("Vantrel closed before this session was saved. Keep it in History, or discard it."), this);
    reason->setWordWrap(true);
    row->addLayout(bannerTextColumn(new QLabel(QStringLiteral("Your last session is back"), this), reason), 1);
    // Beside the title, shown where the room above the note cuts the banner.
    row->addWidget(m_keep, 0, Qt::AlignTop);
    row->addWidget(m_discard, 0, Qt::AlignTop);
    connect(m_keep, &QPushButton::clicked, &m_recovery, &SessionRecovery::keepRecovered);
    connect(m_discard, &QPushButton::clicked, this, &RecoveredSessionBanner::discard);
    connect(&m_recovery, &SessionRecovery::offerChanged, this,
            [this] { setVisible(m_recovery.offersRecoveredSession()); });
    // The offer may already stand before the banner exists, and then no signal announces it.
    setVisible(m_recovery.offersRecoveredSession());
}

void RecoveredSessionBanner::discard() {
    // With no confirmation set there is nobody to ask, so the text is discarded at once.
    if (!m_confirm)
        return m_recovery.discardRecovered();
    // The callback holds a guarded pointer to the recovery and not the banner, so an answer given
    // after either is destroyed touches nothing that is gone.
    m_confirm(
        {QStringLiteral("Discard the recovered session? Its text will be lost."), QStringLiteral("Discard"), true},
        [recovery = QPointer<SessionRecovery>(&m_recovery)] {
            if (recovery)
                recovery->discardRecovered();
        });
}

} // namespace vantrel
