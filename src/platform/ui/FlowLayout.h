// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>
#include <QList>

namespace vantrel {

/**
 * A row that wraps: its items stand left to right at their size hints and go on to a new line where the next one
 * would not fit, so a narrow window or a large font moves them down instead of squeezing their text. The items from
 * trailingFrom() on (a header's buttons after its title) stand at the right end of their lines and move to a line
 * of their own together when they do not fit beside the items before them. Items that grow sideways share the
 * spare width of their line; each item is centred in its line's height. The layout is never narrower than its
 * widest item. GUI thread only.
 */
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    /// The items from `index` on stand at the right end of their lines; -1 (the default): none do.
    void setTrailingFrom(int index);

    /// Adds `layout` as one item, taking ownership of it.
    void addLayout(QLayout* layout);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Lays the items out in `rect` (the margins included), placing them when `place`; returns the height used.
    int arrange(const QRect& rect, bool place) const;
    int gap(Qt::Orientation orientation) const;

    QList<QLayoutItem*> m_items;
    int m_trailingFrom = -1;
};

} // namespace vantrel
