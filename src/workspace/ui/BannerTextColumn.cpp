// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/BannerTextColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

// Builds the text and frame of a warning banner. warningBannerRow installs its row on the banner
// and nests the column from bannerTextColumn in it, which makes the banner the parent of both
// labels.
QVBoxLayout* bannerTextColumn(QLabel* title, QLabel* reason) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title->setObjectName(QStringLiteral("bannerTitle"));
    reason->setObjectName(QStringLiteral("secondaryText"));
    texts->addWidget(title);
    texts->addWidget(reason);
    return texts;
}

QHBoxLayout* warningBannerRow(QWidget* banner, QLabel* title, QLabel* reason) {
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* warning = new QLabel(QStringLiteral("\u26a0"), banner);
    warning->setObjectName(QStringLiteral("warningGlyph"));
    row->addWidget(warning, 0, Qt::AlignTop);
    reason->setWordWrap(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretch 1 gives the text the spare width, so a button appended later with stretch 0 ends up
    // at the right edge.
    row->addLayout(bannerTextColumn(title, reason), 1);
    return row;
}

} // namespace vantrel
