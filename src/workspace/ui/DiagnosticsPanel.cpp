// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/DiagnosticsPanel.h"

#include "platform/ui/FittingScrollArea.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

// Shows a diagnostics report as a header line over a grid of figures that opens and closes. The
// checked state of the toggle is the only record of being open, so setExpanded and a click run the
// same handler. setReport stores the groups and marks the grid stale; fillGrid turns them into
// labels, at once when the card is open and otherwise on the next opening.
DiagnosticsPanel::DiagnosticsPanel(QWidget* parent)
    : QFrame(parent), m_toggle(new QToolButton(this)), m_summary(new QLabel(this)), m_content(new QWidget(this)),
      m_grid(new QGridLayout(m_content)), m_rows(new FittingScrollArea(m_content, this)) {
    setObjectName(QStringLiteral("diagnosticsCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    auto* header = new QHBoxLayout;
    m_toggle->setText(QStringLiteral("Diagnostics"));
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setAutoRaise(true);
    m_summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_summary->setObjectName(QStringLiteral("secondaryText"));
    // Wrapped at its separators where the window is narrow: the card never widens the page.
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(m_toggle, 0, Qt::AlignLeft); // at the start also while there is no summary beside it
    header->addWidget(m_summary, 1);
    layout->addLayout(header);
    m_grid->setContentsMargins(0, 8, 0, 0);
    m_grid->setVerticalSpacing(2);
    m_grid->setColumnStretch(1, 1);
    m_rows->setAccessibleName(QStringLiteral("Diagnostics figures"));
    layout->addWidget(m_rows);
    m_rows->setVisible(false);
    connect(m_rows, &FittingScrollArea::fitted, this, [this] {
        if (isExpanded())
            Q_EMIT rowsLaidOut();
    });
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // Filled before the rows are shown, so the card never opens on the figures of an earlier
        // report. Opening it again with nothing new reuses the labels.
        if (open && m_gridIsStale)
            fillGrid();
        m_rows->setVisible(open);
        Q_EMIT expandedChanged(open);
    });
}

bool DiagnosticsPanel::isExpanded() const { return m_toggle->isChecked(); }
void DiagnosticsPanel::setExpanded(bool expanded) { m_toggle->setChecked(expanded); }
void DiagnosticsPanel::setRowsHeightLimit(int pixels) { m_rows->setHeightLimit(pixels); }
// isVisibleTo(this) asks whether the rows would show if the card did, so an open card on a hidden
// page still reports its height.
int DiagnosticsPanel::rowsHeight() const { return m_rows->isVisibleTo(this) ? m_rows->height() : 0; }
// The width matters because the values wrap: a narrower card needs more height for the same rows.
int DiagnosticsPanel::rowsWholeHeight() const {
    return m_rows->isVisibleTo(this) ? m_rows->wholeHeightForWidth(m_rows->width()) : 0;
}
// Closed rows count as fitted, since rowsLaidOut is not emitted for them and a caller waiting for
// it would get no signal.
bool DiagnosticsPanel::rowsFitted() const { return !m_rows->isVisibleTo(this) || m_rows->isFitted(); }
// Worked out from the font and the grid spacing rather than from a label, so it also holds while
// the grid is empty. With a line spacing of 15 and the spacing of 2 set above, a row is 17 pixels;
// a wrapped value takes more.
int DiagnosticsPanel::rowsLineHeight() const {
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing() + m_grid->verticalSpacing();
}

void DiagnosticsPanel::setReport(const DiagnosticsReport& report) {
    // Set ahead of the comparison below, so the summary follows the report even when its groups
    // are unchanged.
    const std::optional<QString> summary = report.summary();
    m_summary->setText(summary.value_or(QString()));
    m_summary->setVisible(summary.has_value());
    const QList<DiagnosticsReport::Group> groups = report.groups();
    // Equal groups keep their labels, and with them any text selected in a value and the keyboard
    // focus.
    if (groups == m_groups)
        return;
    m_groups = groups;
    // A run changes its figures many times; the closed card builds its rows only when it opens.
    m_gridIsStale = true;
    if (isExpanded())
        fillGrid();
}

void DiagnosticsPanel::fillGrid() {
    m_gridIsStale = false;
    // takeAt() only detaches an item, so both the label and its item are deleted here; otherwise
    // old labels would stay as children of m_content. It returns null once the grid is empty,
    // which ends the loop.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int row = 0;
    for (const DiagnosticsReport::Group& group : m_groups) {
        auto* title = new QLabel(group.title.toUpper(), m_content);
        title->setObjectName(QStringLiteral("groupTitle"));
        // The title spans both columns and takes a row of its own. Groups of two rows and one row
        // give titles at 0 and 3, with figures at 1, 2 and 4.
        m_grid->addWidget(title, row++, 0, 1, 2);
        for (const DiagnosticsReport::Row& line : group.rows) {
            auto* label = new QLabel(line.label, m_content);
            label->setObjectName(QStringLiteral("secondaryText"));
            auto* value = new QLabel(line.value, m_content);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Selectable, it takes the focus: a screen reader there hears which figure it is, and a missing one
            // ("—") as missing rather than as a dash.
            value->setAccessibleName(
                line.label + QStringLiteral(": ") +
                (line.value == DiagnosticsReport::missingValue() ? QStringLiteral("none") : line.value));
            value->setWordWrap(true); // a long system name on a narrow window
            value->setAlignment(Qt::AlignRight | Qt::AlignTop);
            for (QLabel* cell : {label, value})
                cell->setFont(mono);
            m_grid->addWidget(label, row, 0);
            m_grid->addWidget(value, row++, 1); // filling its cell, so that it wraps only where the card is narrow
        }
    }
}

// Built from m_groups rather than the labels, so it is current while the card is closed and gives
// titles without the upper case of the grid.
QStringList DiagnosticsPanel::shownRows() const {
    QStringList rows;
    for (const DiagnosticsReport::Group& group : m_groups)
        for (const DiagnosticsReport::Row& row : group.rows)
            rows.append(group.title + QLatin1Char('/') + row.label + QStringLiteral(" = ") + row.value);
    return rows;
}

} // namespace vantrel
