// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/BannerTextColumn.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

QVBoxLayout* bannerTextColumn(QLabel* title, QLabel* reason) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title->setObjectName(QStringLiteral("bannerTitle"));
    reason->setObjectName(QStringLiteral("secondaryText"));
    texts->addWidget(title);
    texts->addWidget(reason);
    return texts;
}

} // namespace vantrel
