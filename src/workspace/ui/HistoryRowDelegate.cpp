// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/HistoryRowDelegate.h"

#include "workspace/ui/HistoryListView.h"

namespace vantrel {

HistoryRowDelegate::HistoryRowDelegate(const HistoryListView& view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view) {}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // As wide as the list, so every card fills it.
    return {m_view.viewport()->width() - 2 * m_view.spacing(), m_view.rowHeight(index)};
}

void HistoryRowDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

} // namespace vantrel
