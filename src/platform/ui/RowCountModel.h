// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

namespace vantrel {

/**
 * A list model that only counts rows: the view's owner keeps the data and builds each row's widget from its
 * row number (LazyRowListView). reset() tells the view that every row may have changed.
 */
class RowCountModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    /// Sets the number of rows and resets the view, so its rows are built again.
    void reset(int rowCount);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rowCount; }
    QVariant data(const QModelIndex&, int) const override { return {}; }

private:
    int m_rowCount = 0;
};

} // namespace vantrel
