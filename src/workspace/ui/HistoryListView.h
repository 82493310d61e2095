// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/RowWidgetList.h"

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>

namespace vantrel {

class DictationHistoryStore;
class HistoryListModel;
class HistoryRow;
class HistoryRowDelegate;

/**
 * The History page's list of saved sessions. Only the rows on screen have a card (HistoryRow): a card is
 * built when its row scrolls into view and dropped when it leaves, so the page costs the same with ten or
 * ten thousand saved sessions. A row keeps its measured height and its open state while it has no card.
 * Cards are the view's own children placed over their rows, not index widgets: the view lays out every row
 * again after each index widget it is given.
 *
 * GUI thread only; `model` and `history` must outlive the view.
 */
class HistoryListView : public QListView, public RowWidgetList {
    Q_OBJECT

public:
    using RowAction = std::function<void(const QUuid& id)>;

    HistoryListView(HistoryListModel& model, const DictationHistoryStore& history, RowAction restore, RowAction remove,
                    QWidget* parent = nullptr);

    /// The cards that exist now, top to bottom.
    QList<HistoryRow*> cards() const;
    /// The cards, which assistive technology sees as the list's rows.
    QList<QWidget*> rowWidgets() const override;
    /// The height a row takes: its card's, or the one it had when it last had a card.
    int rowHeight(const QModelIndex& index) const;

protected:
    /// After every layout: cards for the rows that came on screen.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void buildVisibleCards();
    HistoryRow* makeCard(const QModelIndex& index);
    void placeCard(HistoryRow* card, const QModelIndex& index);
    /// Deleted once control returns to the event loop: a card may be removed from inside its own button's click.
    void dropCard(HistoryRow* card);
    /// A changed row gets a new card: a card shows the item it was built with.
    void rebuildCards(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void cardChangedSize(const QModelIndex& index);

    HistoryListModel& m_model;
    const DictationHistoryStore& m_history;
    RowAction m_restore;
    RowAction m_remove;
    HistoryRowDelegate* m_delegate;
    struct BuiltCard {
        QPersistentModelIndex row;
        QPointer<HistoryRow> card;
    };
    QList<BuiltCard> m_built;
    QHash<QUuid, QPointer<HistoryRow>> m_cards; // the same by item id: every layout asks each row's height
    QSet<QUuid> m_expanded;
    QHash<QUuid, int> m_heights; // by item id: rows keep their place while they have no card
    int m_typicalHeight = 72;    // the first collapsed card's, once one was measured
    bool m_typicalMeasured = false;
    QTimer m_build;
};

} // namespace vantrel
