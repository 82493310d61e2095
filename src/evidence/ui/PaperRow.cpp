// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/PaperRow.h"

#include "platform/ui/PlainLabel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Builds one paper's row and reports what the user does with it. The caller passes in whether the
// paper is ticked and its abstract open, and hears of changes through selectionToggled and
// abstractToggled, so it can rebuild the row in the same state. The abstract toggle and the page
// link exist only when the paper has something for them to show.
QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    return button;
}

} // namespace

QString PaperRow::metaLine(const EvidencePaper& paper) {
    QStringList parts;
    if (!paper.authors.isEmpty())
        parts.append(paper.authors);
    if (!paper.journal.isEmpty())
        parts.append(paper.journal);
    if (paper.year)
        parts.append(QString::number(*paper.year));
    // A count of 0 is still shown, since the test is for presence: authors "Lee", no journal, 2019
    // and 0 give "Lee · 2019 · 0 citations".
    if (paper.citationCount)
        parts.append(QString::number(*paper.citationCount) + QStringLiteral(" citations"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

PaperRow::PaperRow(const EvidencePaper& paper, bool selected, bool abstractOpen, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_tick = new QCheckBox(this);
    m_tick->setChecked(selected);
    m_tick->setAccessibleName(paper.title);
    row->addWidget(m_tick, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    row->addLayout(column, 1);
    m_title = plainLabel(paper.title, this, {.pointSize = 12, .weight = QFont::DemiBold});
    column->addWidget(m_title);
    m_meta = plainLabel(metaLine(paper), this, {.pointSize = 11, .role = QPalette::PlaceholderText});
    column->addWidget(m_meta);
    m_abstract = plainLabel(paper.abstract, this, {.pointSize = 11});
    m_abstract->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_abstract->setContentsMargins(0, 2, 0, 0);
    m_abstract->setVisible(abstractOpen && !paper.abstract.isEmpty());
    column->addWidget(m_abstract);

    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    if (!paper.abstract.isEmpty()) {
        m_abstractToggle = linkButton(abstractOpen ? tr("Hide abstract") : tr("Abstract"), this);
        connect(m_abstractToggle, &QPushButton::clicked, this, &PaperRow::toggleAbstract);
        links->addWidget(m_abstractToggle);
    }
    if (const std::optional<QUrl> page = paper.pageUrl()) {
        m_open = linkButton(tr("Open in Consensus"), this);
        m_open->setToolTip(page->toDisplayString());
        connect(m_open, &QPushButton::clicked, this, [page = *page] { QDesktopServices::openUrl(page); });
        links->addWidget(m_open);
    }
    links->addStretch(1);
    column->addLayout(links);

    // Connected after setChecked(), so the starting tick is not reported as a user's change.
    connect(m_tick, &QCheckBox::toggled, this, &PaperRow::selectionToggled);
}

// Reached only from m_abstractToggle's click, so that button exists here. isVisibleTo() tells
// whether the abstract would show along with the row, which stays right even while the row itself
// is off screen.
void PaperRow::toggleAbstract() {
    const bool open = !m_abstract->isVisibleTo(this);
    m_abstract->setVisible(open);
    m_abstractToggle->setText(open ? tr("Hide abstract") : tr("Abstract"));
    Q_EMIT abstractToggled(open);
}

} // namespace vantrel
