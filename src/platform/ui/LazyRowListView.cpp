// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/LazyRowListView.h"

#include "platform/ui/RowCountModel.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace vantrel {

/// Sizes each row after its widget and paints nothing: the widgets do.
class LazyRowListView::SizeDelegate : public QStyledItemDelegate {
public:
    // The view is also the delegate's parent, so the reference cannot outlive it.
    explicit SizeDelegate(LazyRowListView& view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {m_view.viewport()->width(), m_view.rowHeight(index.row())};
    }
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

    // Lets the view raise the delegate's signal, which makes it lay the rows out with the new
    // height.
    void heightChanged(const QModelIndex& index) { Q_EMIT sizeHintChanged(index); }

private:
    LazyRowListView& m_view;
};

LazyRowListView::LazyRowListView(RowCountModel* model, RowFactory factory, QWidget* parent)
    : QListView(parent), m_model(model), m_factory(std::move(factory)), m_delegate(new SizeDelegate(*this)) {
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    // Heights are kept by row number, so they mean nothing after a reset. The build waits for the
    // event loop, when the view has finished its own handling of the reset.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_heights.clear();
        QTimer::singleShot(0, this, &LazyRowListView::buildVisibleRows);
    });
}

QWidget* LazyRowListView::rowWidget(int row) const { return indexWidget(m_model->index(row, 0)); }

// Asks for the widget of each row in the model, so its cost grows with the whole list, not with
// what is built.
QList<int> LazyRowListView::builtRows() const {
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (rowWidget(row))
            rows.append(row);
    }
    return rows;
}

QList<QWidget*> LazyRowListView::rowWidgets() const {
    QList<QWidget*> widgets;
    for (const int row : builtRows())
        widgets.append(rowWidget(row));
    return widgets;
}

int LazyRowListView::rowHeight(int row) const { return m_heights.value(row, m_typicalHeight); }

void LazyRowListView::updateGeometries() {
    // The base class goes first: the build needs the rows where the new layout puts them.
    QListView::updateGeometries();
    buildVisibleRows();
}

void LazyRowListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    buildVisibleRows();
}

void LazyRowListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Heights depend on the width alone, so a change of height needs no new measuring.
    if (event->size().width() == event->oldSize().width())
        return;
    // Wrapped text changes height with the width: measure the built rows again.
    for (const int row : builtRows())
        measure(row, rowWidget(row));
}

void LazyRowListView::buildVisibleRows() {
    // Setting a widget or reporting a height can make the view lay out again and call back here;
    // the flag keeps such a call from starting a second pass inside the first.
    if (m_building || m_model->rowCount() == 0)
        return;
    m_building = true;
    const int height = viewport()->height();
    // Keep a screen's worth above and below, so a short scroll finds its rows ready.
    const int margin = height;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QRect rect = visualRect(index);
        // Row rectangles are relative to the viewport: at a height of 600, a row is near while it
        // touches the span from -600 to 1200.
        const bool near = rect.bottom() >= -margin && rect.top() <= height + margin;
        QWidget* widget = indexWidget(index);
        if (near && !widget) {
            widget = m_factory(row, viewport());
            setIndexWidget(index, widget);
            measure(row, widget);
        } else if (!near && widget) {
            // Setting null makes the view delete the row's widget. Its height stays in m_heights,
            // so the rows below do not move.
            setIndexWidget(index, nullptr);
        }
    }
    m_building = false;
}

void LazyRowListView::measure(int row, QWidget* widget) {
    const int width = viewport()->width();
    const int measured = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // An unchanged height ends here, which spares a new layout and keeps measuring and layout from
    // setting each other off.
    if (measured <= 0 || m_heights.value(row, -1) == measured)
        return;
    m_heights.insert(row, measured);
    // The first height measured, at the start or after a reset, becomes the estimate for
    // unmeasured rows: if it is 60, a thousand rows count as about 60000 pixels instead of 48000.
    if (m_heights.size() == 1)
        m_typicalHeight = measured;
    // Only after the insert, since the delegate reads the height back through rowHeight().
    m_delegate->heightChanged(m_model->index(row, 0));
}

} // namespace vantrel
