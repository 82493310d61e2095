// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoredSession.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

namespace vantrel {

class DictationHistoryStore;
struct HistoryEdit;

/**
 * The saved sessions as a list model, newest first, following the store row by row: an insert at the front
 * is one inserted row, a session filed again is one row moved to the front and changed, a deletion one
 * removed row; every other row (and its widget) stays. The model keeps only the rows' ids, so following a
 * change costs the same with ten or ten thousand sessions; the items are the store's own.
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
    /// The store's session at `row`: its header, and its form to decode when it is opened.
    const StoredSession& session(int row) const;
    QUuid id(int row) const { return m_ids.at(row); }

private:
    void follow(const HistoryEdit& edit);
    void takeIds();

    const DictationHistoryStore& m_history;
    QList<QUuid> m_ids; // the store's rows as the views know them
};

} // namespace vantrel
