// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/PdfImportBanner.h"

#include "platform/ui/BusySpinner.h"
#include "platform/ui/ElidedLabel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vantrel {

// Lays out a spinner, a status label that takes the spare width, and a Stop button whose click is
// passed on as stopRequested(), leaving the banner itself unchanged until setStatus() is called.
PdfImportBanner::PdfImportBanner(QWidget* parent) : QFrame(parent), m_status(new ElidedLabel({}, this)) {
    setObjectName(QStringLiteral("pdfBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    m_status->setElideMode(Qt::ElideMiddle);
    m_status->setObjectName(QStringLiteral("pdfStatus"));
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    row->addWidget(new BusySpinner(this));
    row->addWidget(m_status, 1);
    row->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, &PdfImportBanner::stopRequested);
}

void PdfImportBanner::setStatus(const std::optional<QString>& status) {
    m_status->setFullText(status.value_or(QString()));
    // Visibility follows whether a status is present, not its text: an empty string still shows
    // the banner, while no value clears the label and hides it.
    setVisible(status.has_value());
}

} // namespace vantrel
