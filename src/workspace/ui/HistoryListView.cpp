// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/HistoryListView.h"

#include "records/DictationHistoryItem.h"
#include "store/HistoryListModel.h"
#include "store/ui/HistoryRow.h"
#include "workspace/ui/HistoryRowDelegate.h"

#include <QScrollBar>

#include <algorithm>

namespace vantrel {

namespace {

/// Rows above and below the screen that keep their card, so a small scroll builds nothing.
constexpr int spareRows = 2;

} // namespace

// Each card's buttons end up in `m_restore` and `m_remove`, which are handed the session's id and
// not its row.
HistoryListView::HistoryListView(HistoryListModel& model, const DictationHistoryStore& history, RowAction restore,
                                 RowAction remove, QWidget* parent)
    : QListView(parent), m_model(model), m_history(history), m_restore(std::move(restore)), m_remove(std::move(remove)),
      m_delegate(new HistoryRowDelegate(*this, this)) {
    setObjectName(QStringLiteral("historyList"));
    setItemDelegate(m_delegate);
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setSpacing(5);
    setFrameShape(QFrame::NoFrame);
    // Reachable from the keyboard: Enter (or activating the row) restores it, as its Restore button does.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Saved dictations"));
    connect(this, &QListView::activated, this,
            [this](const QModelIndex& index) { m_restore(m_model.id(index.row())); });
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // With a zero interval the build runs once control is back in the event loop. Several layouts
    // in a row restart the timer and share one build, and the build, which may itself report
    // changed row heights, stays out of the layout pass that asked for it.
    m_build.setSingleShot(true);
    m_build.setInterval(0);
    connect(&m_build, &QTimer::timeout, this, &HistoryListView::buildVisibleCards);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &HistoryListView::rebuildCards);
}

// `m_built` is in the order cards were made, so a copy is sorted: going from rows 5 to 10 up to
// rows 3 to 8 leaves 5, 6, 7, 8, 3, 4. Entries whose row or card is gone are skipped.
QList<HistoryRow*> HistoryListView::cards() const {
    QList<BuiltCard> built = m_built;
    std::sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.row.row() < b.row.row(); });
    QList<HistoryRow*> cards;
    for (const BuiltCard& entry : built)
        if (entry.row.isValid() && entry.card)
            cards.append(entry.card);
    return cards;
}

QList<QWidget*> HistoryListView::rowWidgets() const {
    QList<QWidget*> widgets;
    for (HistoryRow* card : cards())
        widgets.append(card);
    return widgets;
}

// The delegate's sizeHint() comes here. A live card answers for itself, then the height last
// measured for that id, then the typical height for a row that never had a card.
int HistoryListView::rowHeight(const QModelIndex& index) const {
    // By id: the view's own lookup of a row's widget costs a persistent index, and this runs for every row.
    const QUuid id = m_model.id(index.row());
    if (const auto card = m_cards.constFind(id); card != m_cards.cend() && *card)
        return (*card)->sizeHint().height();
    return m_heights.value(id, m_typicalHeight);
}

// Qt does not move the cards with their rows, as they are not index widgets, so the existing ones
// are put back over their rows here. Missing cards wait for the timer.
void HistoryListView::updateGeometries() {
    QListView::updateGeometries();
    for (const BuiltCard& entry : std::as_const(m_built))
        if (entry.row.isValid() && entry.card)
            entry.card->setGeometry(visualRect(entry.row));
    m_build.start();
}

void HistoryListView::scrollContentsBy(int dx, int dy) {
    // The base class goes first: it moves the contents, and visualRect() then answers for the new
    // position, which the build relies on.
    QListView::scrollContentsBy(dx, dy);
    buildVisibleCards(); // now, so no row scrolls in without its card for a frame
}

// Runs while the rows still exist, so each entry can still be matched against the inclusive range.
// The entries stay in `m_built` until the next buildVisibleCards() drops them for their invalid
// row.
void HistoryListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    for (const BuiltCard& entry : std::as_const(m_built))
        if (entry.row.isValid() && entry.row.row() >= start && entry.row.row() <= end)
            dropCard(entry.card);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

// Only rows that have an entry in `m_built` need work; another changed row reads the model afresh
// when its card is built.
void HistoryListView::rebuildCards(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    for (BuiltCard& entry : m_built) {
        if (!entry.row.isValid() || entry.row.row() < topLeft.row() || entry.row.row() > bottomRight.row())
            continue;
        // The old card leaves `m_cards` before makeCard() files the new one under the id.
        dropCard(entry.card);
        entry.card = makeCard(entry.row);
        placeCard(entry.card, entry.row);
        cardChangedSize(entry.row);
    }
}

void HistoryListView::buildVisibleCards() {
    const int rows = m_model.rowCount();
    const QRect screen = viewport()->rect();
    // Rows are laid out top to bottom: find the first one reaching the screen, then walk to its end.
    int first = 0;
    int last = std::max(0, rows - 1);
    // A binary search, as asking every row would make each scroll cost more with a longer history.
    // With 8 rows where row 5 is the first to reach the screen, the range goes from 0-7 to 4-7,
    // 4-5 and 5-5. Both ends then name that row, and the walk below starts from it.
    while (first < last) {
        const int middle = (first + last) / 2;
        if (visualRect(m_model.index(middle)).bottom() < screen.top())
            first = middle + 1;
        else
            last = middle;
    }
    while (last + 1 < rows && visualRect(m_model.index(last + 1)).top() <= screen.bottom())
        ++last;
    first = std::max(0, first - spareRows);
    // Rows 5 to 9 on screen out of 50 give cards for rows 3 to 11. In an empty list `last` becomes
    // -1, so nothing is built and every old entry is dropped.
    last = std::min(rows - 1, last + spareRows);

    QList<BuiltCard> kept;
    QSet<int> covered;
    for (const BuiltCard& entry : std::as_const(m_built)) {
        if (!entry.row.isValid() || entry.row.row() < first || entry.row.row() > last || !entry.card) {
            dropCard(entry.card); // off screen, or its row went
            continue;
        }
        kept.append(entry);
        covered.insert(entry.row.row());
    }
    for (int row = first; row <= last; ++row) {
        if (covered.contains(row))
            continue;
        const QModelIndex index = m_model.index(row);
        HistoryRow* card = makeCard(index);
        // The card is first placed at the height the layout assumed. If it measures differently,
        // cardChangedSize() asks for a new layout, and updateGeometries() places it again.
        placeCard(card, index);
        kept.append({index, card});
        cardChangedSize(index);
    }
    m_built = kept;
    // dropCard() can only unlist a card that still exists; this clears entries whose card was
    // destroyed in another way.
    m_cards.removeIf([](const auto& card) { return card.value().isNull(); });
}

HistoryRow* HistoryListView::makeCard(const QModelIndex& index) {
    // The callbacks below capture the id because row numbers shift when other sessions are added
    // or removed.
    const StoredSession& session = m_model.session(index.row());
    const QUuid id = session.header().id;
    auto* card = new HistoryRow(
        session, [this, id] { m_restore(id); }, [this, id] { m_remove(id); }, m_history, viewport());
    m_cards.insert(id, card);
    // Set before the signal is connected, so giving a card back its open state does not run the
    // handler below.
    card->setExpanded(m_expanded.contains(id));
    // The persistent index follows the row as others come and go, and turns invalid if the row is
    // removed; the open state is still noted by id then.
    connect(card, &HistoryRow::expandedChanged, this, [this, id, row = QPersistentModelIndex(index)](bool expanded) {
        if (expanded)
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
        if (row.isValid())
            cardChangedSize(row);
    });
    return card;
}

void HistoryListView::placeCard(HistoryRow* card, const QModelIndex& index) {
    card->setGeometry(visualRect(index));
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
}

void HistoryListView::dropCard(HistoryRow* card) {
    if (!card)
        return;
    // Erased only while the entry still points at this card, so dropping an old card cannot unlist
    // a newer one with the same id.
    if (const auto found = m_cards.constFind(card->session().header().id); found != m_cards.cend() && *found == card)
        m_cards.erase(found);
    // Hidden at once, as the deletion waits for the event loop.
    card->hide();
    card->deleteLater();
}

void HistoryListView::cardChangedSize(const QModelIndex& index) {
    const QUuid id = m_model.id(index.row());
    const QPointer<HistoryRow> card = m_cards.value(id);
    if (!card)
        return;
    const int height = card->sizeHint().height();
    // The layout gave the row the height it had, or the typical one: only a different height lays the list
    // out again, which asks every row.
    const int laidOut = m_heights.value(id, m_typicalHeight);
    // Stored before the signal below, so the height is known even after the card goes.
    m_heights.insert(id, height);
    // An open card is passed over, or its height would be assumed for every row not yet measured.
    // If the first collapsed card measures 90, the typical height goes from 72 to 90 and a layout
    // is asked for; the next new row measuring 90 then matches and asks for none.
    if (!m_typicalMeasured && !m_expanded.contains(id)) {
        m_typicalHeight = height;
        m_typicalMeasured = true;
    }
    if (laidOut != height)
        Q_EMIT m_delegate->sizeHintChanged(index);
}

} // namespace vantrel
