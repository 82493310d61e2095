// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryListModel.h"

#include "store/DictationHistoryStore.h"

namespace vantrel {

HistoryListModel::HistoryListModel(const DictationHistoryStore& history, QObject* parent)
    : QAbstractListModel(parent), m_history(history), m_items(history.items()) {
    connect(&m_history, &DictationHistoryStore::itemsChanged, this, &HistoryListModel::follow);
}

int HistoryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size() || role != Qt::DisplayRole)
        return {};
    return m_items.at(index.row()).title;
}

void HistoryListModel::follow() {
    const QList<DictationHistoryItem>& next = m_history.items();
    const qsizetype before = m_items.size();
    const qsizetype after = next.size();
    qsizetype head = 0;
    while (head < before && head < after && m_items.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head && m_items.at(before - 1 - tail) == next.at(after - 1 - tail))
        ++tail;
    const qsizetype removed = before - head - tail;
    const qsizetype inserted = after - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_items.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_items = next;
        endInsertRows();
    }
}

} // namespace vantrel
