// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FlowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vantrel {

namespace {

/// One line of items, [first, end) of the shown ones.
struct Line {
    qsizetype first = 0;
    qsizetype end = 0;
};

// The width counts only for an item whose height follows it, such as wrapped text.
int itemHeight(QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

// The items belong to the layout; deleting a widget's item leaves the widget itself to its parent.
FlowLayout::~FlowLayout() { qDeleteAll(m_items); }

void FlowLayout::setTrailingFrom(int index) {
    m_trailingFrom = index;
    invalidate();
}

void FlowLayout::addLayout(QLayout* layout) {
    // Makes this layout the parent of the nested one, which addItem() does not do.
    addChildLayout(layout);
    addItem(layout);
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

// Null outside the range, which is how Qt's own walks over a layout know where to stop.
QLayoutItem* FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // Whoever takes an item owns it from then on.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    Qt::Orientations directions;
    for (QLayoutItem* item : m_items)
        directions |= item->expandingDirections() & Qt::Horizontal;
    return directions;
}

bool FlowLayout::hasHeightForWidth() const { return true; }

// A trial run that moves nothing. The height of the rectangle passed in has no effect on the
// result.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The width comes from the widest item's hint, not its minimum, so text is not squeezed; the
// height is what the lines take when wrapped at that width.
QSize FlowLayout::minimumSize() const {
    int widest = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().width());
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// The preferred size is all shown items on one line.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + (shown++ > 0 ? gap(Qt::Horizontal) : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::gap(Qt::Orientation orientation) const {
    // A spacing that is set serves both directions; a negative one leaves each direction to the
    // style.
    if (spacing() >= 0)
        return spacing();
    const QWidget* parent = parentWidget();
    return parent ? parent->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation,
                                                   nullptr, parent)
                  : 6;
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int across = gap(Qt::Horizontal);
    QList<QLayoutItem*> shown;
    qsizetype trailingFrom = -1;
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        if (m_items.at(index)->isEmpty())
            continue;
        // m_trailingFrom counts hidden items too, while the lines below count only shown ones:
        // with item 1 hidden, a trailing start of 2 becomes 1 here. It stays -1 when no trailing
        // item is shown.
        if (trailingFrom < 0 && m_trailingFrom >= 0 && index >= m_trailingFrom)
            trailingFrom = shown.size();
        shown.append(m_items.at(index));
    }
    // An item wider than the area is held to the area's width, so it does not run past the right
    // edge.
    const auto widthOf = [&](qsizetype index) { return std::min(shown.at(index)->sizeHint().width(), area.width()); };
    const auto runWidth = [&](qsizetype first, qsizetype end) {
        int width = 0;
        for (qsizetype index = first; index < end; ++index)
            width += widthOf(index) + (index > first ? across : 0);
        return width;
    };

    // Lines, filled greedily; the trailing items start a line of their own when they do not all fit beside the
    // leading ones.
    QList<Line> lines;
    int used = 0;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const bool opensTrailing = index == trailingFrom && index > 0;
        // The first trailing item asks for room for the whole trailing run. In an area of 300 with
        // gaps of 6, a title of 200 leaves room for one button of 60 but not for two (200 + 6 +
        // 126 = 332), so both go down together. A run wider than the area still wraps item by
        // item.
        const int needed = opensTrailing ? runWidth(index, shown.size()) : widthOf(index);
        if (lines.isEmpty() || used + across + needed > area.width()) {
            lines.append({index, index + 1});
            used = widthOf(index);
        } else {
            lines.last().end = index + 1;
            used += across + widthOf(index);
        }
    }

    int y = area.top();
    for (const Line& line : lines) {
        int lineHeight = 0;
        for (qsizetype index = line.first; index < line.end; ++index)
            lineHeight = std::max(lineHeight, itemHeight(shown.at(index), widthOf(index)));
        if (place) {
            int growing = 0;
            for (qsizetype index = line.first; index < line.end; ++index)
                growing += (shown.at(index)->expandingDirections() & Qt::Horizontal) ? 1 : 0;
            const int spare = area.width() - runWidth(line.first, line.end);
            // The first trailing item on this line: the line's end when it has none, its start
            // when all of it is trailing.
            const qsizetype split = trailingFrom < 0 ? line.end : std::clamp(trailingFrom, line.first, line.end);
            int x = area.left();
            int grown = 0;
            for (qsizetype index = line.first; index < line.end; ++index) {
                // Pushes the trailing items to the right edge. Where an item grows, the spare
                // width is used up and they end there anyway. The 1 is added because
                // QRect::right() is the last pixel inside.
                if (index == split && growing == 0)
                    x = area.right() + 1 - runWidth(split, line.end);
                int width = widthOf(index);
                // A spare width of 10 among three growing items gives 3, 3 and 4, so the line ends
                // exactly at the edge.
                if (growing > 0 && (shown.at(index)->expandingDirections() & Qt::Horizontal)) {
                    // The spare width shared out, the last growing item taking what division leaves.
                    const int share = ++grown == growing ? spare - spare / growing * (growing - 1) : spare / growing;
                    width += share;
                }
                // Measured again at the final width, and capped because the line's height was
                // settled before the items grew.
                const int height = std::min(itemHeight(shown.at(index), width), lineHeight);
                shown.at(index)->setGeometry(QRect(x, y + (lineHeight - height) / 2, width, height));
                x += width + across;
            }
        }
        y += lineHeight + gap(Qt::Vertical);
    }
    // The loop adds a gap after each line; the one after the last is taken back.
    if (!lines.isEmpty())
        y -= gap(Qt::Vertical);
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace vantrel
