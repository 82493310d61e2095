// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollArea>

namespace vantrel {

/**
 * A vertically scrolling view as tall as its content, up to a height limit: only what exceeds the limit
 * scrolls. Its width takes the content's minimum width, so nothing is cut sideways. When the content's size
 * changes (rows built, lines wrapped, widgets shown) the view asks its holder's layout to fit it again. It draws
 * no frame or ground of its own, and is a Tab stop (with a focus ring around the content) only while its content
 * scrolls; name it with setAccessibleName() for that. GUI thread.
 */
class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    /// The room around the content for the focus ring, on each side, in pixels: always kept, so taking the focus
    /// moves nothing.
    static constexpr int ring = 2;

    /// Takes ownership of `content`.
    explicit FittingScrollArea(QWidget* content, QWidget* parent = nullptr);

    /// The most the view grows to, in pixels; without one, as tall as its content.
    void setHeightLimit(int pixels);
    /// The height that shows all of the content at `width`, whatever the limit.
    int wholeHeightForWidth(int width) const;
    /// Whether the view has been laid out at the height that fits its content now (up to the limit).
    bool isFitted() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    /// The view has been laid out at the height that fits its content (up to the limit).
    void fitted();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The content's height at the view's `width`, whole.
    int contentHeight(int width) const;
    /// The width of the vertical scroll bar when the view would be taller than its limit, else 0.
    int barWidth(int fittedHeight) const;

    int m_heightLimit = QWIDGETSIZE_MAX;
};

} // namespace vantrel
