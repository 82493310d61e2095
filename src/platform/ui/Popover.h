// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/FloatingPlacement.h"

#include <QFrame>
#include <QPointer>

class QPainterPath;

namespace vantrel {

class FittingScrollArea;

/**
 * A light panel that opens beside a widget (its anchor) with its arrow on that widget's edge, and closes when
 * the user clicks elsewhere or presses Escape. It is not detachable. Put the content into content(). It is
 * placed by FloatingPlacement: it ends at the screen's available area, and content taller than that room
 * scrolls. Content that changes while open is fitted again, and the open popover follows its anchor when the
 * anchor moves in its window. GUI thread only.
 */
class Popover : public QFrame {
    Q_OBJECT

public:
    /// `width` is the panel's fixed width in pixels, arrow aside.
    explicit Popover(int width, QWidget* parent = nullptr);

    /// The popover's width that lays its content out `contentWidth` pixels wide while it does not scroll.
    static int widthFor(int contentWidth);

    /// The widget that holds the content, inside the margins.
    QWidget* content() const { return m_content; }

    /// Opens the popover centred under `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);
    /// Opens the popover on `side` of `anchor`, or on the other side where only that one has room.
    void showBeside(QWidget* anchor, FloatingPlacement::Side side, FloatingPlacement::Align align);

    static constexpr int arrowHeight = 8;

Q_SIGNALS:
    /// The popover closed, by any means.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void open(QWidget* anchor, FloatingPlacement::Side side, bool mayTurn, FloatingPlacement::Align align);
    /// Puts the panel beside its anchor, and fits its height to the content at the fixed width within the room
    /// there.
    void place();
    /// The panel with its arrow, as drawn.
    QPainterPath outline() const;
    /// Cuts the window to outline() when the desktop cannot show its transparent corners, else uncuts it.
    void updateShapeMask();

    QWidget* m_content;
    FittingScrollArea* m_scroll; ///< m_content, within the room beside the anchor
    QPointer<QWidget> m_anchor;
    FloatingPlacement::Side m_side = FloatingPlacement::Side::below;
    bool m_mayTurn = false;
    FloatingPlacement::Align m_align = FloatingPlacement::Align::centred;
    int m_arrowX = 0;          ///< the arrow's tip, from the left edge
    bool m_cutToShape = false; ///< the desktop does not composite: the window is masked to its outline
};

} // namespace vantrel
