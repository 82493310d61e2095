// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

namespace vantrel {

class HistoryListView;

/// Sizes the History list's rows after their cards (HistoryListView) and paints nothing: the cards do.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit HistoryRowDelegate(const HistoryListView& view, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const HistoryListView& m_view;
};

} // namespace vantrel
