// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryListModel.h"

#include "store/DictationHistoryStore.h"

namespace vantrel {

// Shows the store's sessions to Qt views while holding only a parallel list of ids; titles and
// sessions are read from the store on demand. The ids are loaded before the edit signal is
// connected, and each later edit is replayed on them between the begin and end calls that tell
// views what moves. A row number therefore means the same session here and in the store, which
// holds only while both lists change in step.
HistoryListModel::HistoryListModel(const DictationHistoryStore& history, QObject* parent)
    : QAbstractListModel(parent), m_history(history) {
    takeIds();
    connect(&m_history, &DictationHistoryStore::itemsEdited, this, &HistoryListModel::follow);
}

// A valid parent is itself a row, and the rows of a flat list have no children.
int HistoryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_ids.size()); }

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_ids.size() || role != Qt::DisplayRole)
        return {};
    return m_history.header(index.row()).title;
}

// The store has made the change before it tells it, so its rows already match the ids when views ask.
const StoredSession& HistoryListModel::session(int row) const { return m_history.session(row); }

void HistoryListModel::follow(const HistoryEdit& edit) {
    const int row = int(edit.row);
    switch (edit.kind) {
    case HistoryEdit::Kind::insertedAtFront:
        beginInsertRows({}, 0, 0);
        m_ids.prepend(m_history.header(0).id);
        endInsertRows();
        break;
    case HistoryEdit::Kind::movedToFront:
        // Qt does not accept moving a row onto its own place, so a session already in front only
        // gets the dataChanged below.
        if (row > 0) {
            beginMoveRows({}, row, row, {}, 0);
            m_ids.move(row, 0);
            endMoveRows();
        }
        Q_EMIT dataChanged(index(0), index(0));
        break;
    case HistoryEdit::Kind::removed:
        beginRemoveRows({}, row, row);
        m_ids.removeAt(row);
        endRemoveRows();
        break;
    case HistoryEdit::Kind::reset:
        beginResetModel();
        takeIds();
        endResetModel();
        break;
    }
}

void HistoryListModel::takeIds() {
    m_ids.clear();
    m_ids.reserve(m_history.size());
    for (qsizetype row = 0; row < m_history.size(); ++row)
        m_ids.append(m_history.header(row).id);
}

} // namespace vantrel
