// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacementListModel.h"

#include "commands/TextReplacementStore.h"

namespace vantrel {

// Presents the store's list to Qt views without keeping a copy: row counts, texts and check states
// are read from the store when asked for. A tick in a view goes through setData() to the store,
// and the store's itemsChanged signal then resets the model so that views read again.
TextReplacementListModel::TextReplacementListModel(TextReplacementStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store) {
    // Every change may add, remove or edit rows; the list is short, so the rows are read afresh.
    connect(&m_store, &TextReplacementStore::itemsChanged, this, [this] {
        // A reset invalidates persistent indexes, so a view's selection has to be restored by item
        // id, not by row.
        beginResetModel();
        endResetModel();
    });
}

int TextReplacementListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_store.items().size());
}

QVariant TextReplacementListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_store.items().size())
        return {};
    const TextReplacement& item = m_store.items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return rowText(item.targetText, item.sourceTerms, item.description);
    case Qt::CheckStateRole:
        return item.enabled ? Qt::Checked : Qt::Unchecked;
    case idRole:
        return item.id;
    default:
        return {};
    }
}

// Emits no dataChanged itself; the refresh comes from the store's signal. Only Qt::Checked
// enables, so a partially checked value disables.
bool TextReplacementListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_store.items().size())
        return false;
    m_store.setEnabled(m_store.items().at(index.row()).id, value.toInt() == Qt::Checked);
    return true;
}

// Without the checkable flag, standard delegates would not let the user toggle the box.
Qt::ItemFlags TextReplacementListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

// Target "mg" with terms "milligram" and "milligrams" gives "mg", a line end, then "milligram ·
// milligrams". A target of spaces only is not empty and shows as it is.
QString TextReplacementListModel::rowText(const QString& target, const QStringList& terms,
                                          const std::optional<QString>& description) {
    QString text = target.isEmpty() ? QStringLiteral("(empty target)") : target;
    if (!terms.isEmpty())
        text += u'\n' + terms.join(QStringLiteral(" \u00b7 "));
    if (description && !description->isEmpty())
        text += u'\n' + *description;
    return text;
}

} // namespace vantrel
