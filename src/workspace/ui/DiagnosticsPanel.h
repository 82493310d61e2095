// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/DiagnosticsReport.h"

#include <QFrame>

class QGridLayout;
class QLabel;
class QToolButton;

namespace vantrel {

class FittingScrollArea;

/// The collapsible "Diagnostics" card: a one-line summary when collapsed, the measured groups when open.
class DiagnosticsPanel : public QFrame {
    Q_OBJECT

public:
    explicit DiagnosticsPanel(QWidget* parent = nullptr);

    void setReport(const DiagnosticsReport& report);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    /// The most the open rows take, in pixels; more rows scroll within it.
    void setRowsHeightLimit(int pixels);
    /// The height the rows have now, in pixels: 0 while closed.
    int rowsHeight() const;
    /// The height that shows every row, in pixels, at the card's width: 0 while closed.
    int rowsWholeHeight() const;
    /// Whether the rows have been laid out at the height their limit gives them (always while closed).
    bool rowsFitted() const;
    /// The height of one row, in pixels.
    int rowsLineHeight() const;

    QLabel* summary() const { return m_summary; }
    /// The shown rows as "Group/Label" → value, for tests and accessibility.
    QStringList shownRows() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    /// The open rows have been laid out at the height they take: what lies below the card has its place.
    void rowsLaidOut();

private:
    void fillGrid();

    QToolButton* m_toggle;
    QLabel* m_summary;
    QWidget* m_content;
    QGridLayout* m_grid;
    FittingScrollArea* m_rows; ///< m_content, scrolling
    QList<DiagnosticsReport::Group> m_groups;
    bool m_gridIsStale = false; ///< the rows shown are not m_groups' yet
};

} // namespace vantrel
