// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

#include <QAbstractListModel>
#include <QList>

namespace vantrel {

class DictationHistoryStore;

/**
 * The saved sessions as a list model, newest first, following the store. A change of the store touches
 * only the rows that differ: the rows equal at both ends of the old and the new list stay, so an insert
 * at the front or one deletion leaves every other row (and its widget) alone. The items are the store's
 * own values (shared, not copied text).
 *
 * GUI thread only; `history` must outlive the model.
 */
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit HistoryListModel(const DictationHistoryStore& history, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    /// The title as the display role; nothing else is needed by the page.
    QVariant data(const QModelIndex& index, int role) const override;
    const DictationHistoryItem& item(int row) const { return m_items.at(row); }

private:
    void follow();

    const DictationHistoryStore& m_history;
    QList<DictationHistoryItem> m_items;
};

} // namespace vantrel
