// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/RowWidgetList.h"

#include <QHash>
#include <QListView>

#include <functional>

namespace vantrel {

class RowCountModel;

/**
 * A list whose rows are widgets built only while they are on screen (or near it): a row's widget is made
 * by the factory when it scrolls into view and dropped when it leaves, so a list of thousands costs what
 * its visible rows cost. A row keeps its measured height after its widget is dropped; rows never measured
 * count as the typical height.
 *
 * GUI thread only. Rows are rebuilt when the model resets.
 */
class LazyRowListView : public QListView, public RowWidgetList {
    Q_OBJECT

public:
    using RowFactory = std::function<QWidget*(int row, QWidget* parent)>;

    LazyRowListView(RowCountModel* model, RowFactory factory, QWidget* parent = nullptr);

    /// The widget of `row` when it is built now, else none.
    QWidget* rowWidget(int row) const;
    /// The rows built now, in row order.
    QList<int> builtRows() const;
    /// The height `row` takes: measured, or the typical height.
    int rowHeight(int row) const;
    QList<QWidget*> rowWidgets() const override;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class SizeDelegate;

    void buildVisibleRows();
    void measure(int row, QWidget* widget);

    RowCountModel* m_model;
    RowFactory m_factory;
    SizeDelegate* m_delegate;
    QHash<int, int> m_heights;
    int m_typicalHeight = 48;
    bool m_building = false;
};

} // namespace vantrel
