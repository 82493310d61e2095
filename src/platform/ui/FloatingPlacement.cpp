// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FloatingPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantrel {

// Works in global coordinates throughout: it reads the anchor's rectangle, settles the side by
// comparing the room above and below, and only then derives the height limit and the top edge,
// since both depend on that side. The closing clamps move the panel back onto the screen's
// available area.
FloatingPlacement::Place FloatingPlacement::place(const QWidget* anchor, QSize size, Side side, bool mayTurn,
                                                  Align align) {
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int left = align == Align::centred     ? at.left() + at.width() / 2 - size.width() / 2
                     : align == Align::leftEdges ? at.left()
                                                 : at.left() + at.width() - size.width();
    // Top plus height, because QRect::bottom() is one pixel less.
    const int belowTop = at.top() + at.height();
    // The screen under the anchor: a window across two screens has its own on one of them only.
    const QScreen* screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = anchor->screen();
    if (!screen)
        return {{left, side == Side::below ? belowTop : at.top() - size.height()}, side, QWIDGETSIZE_MAX};

    const QRect area = screen->availableGeometry();
    const int roomBelow = area.top() + area.height() - belowTop;
    const int roomAbove = at.top() - area.top();
    const bool fitsBelow = size.height() <= roomBelow;
    const bool fitsAbove = size.height() <= roomAbove;
    // Where neither side fits, the panel stays on the side it was given.
    if (mayTurn && (side == Side::below ? !fitsBelow && fitsAbove : !fitsAbove && fitsBelow))
        side = side == Side::below ? Side::above : Side::below;
    // With 40 pixels left below an anchor that ends at 1000, a panel 200 high is limited to 80,
    // and the clamp of y then lifts it from 1000 to 960.
    const int heightLimit = std::max(minimumRoom, side == Side::below ? roomBelow : roomAbove);
    const int height = std::min(size.height(), heightLimit);
    const int top = side == Side::below ? belowTop : at.top() - height;
    // Shifted, not cut, where it does not fit: the top and left edges win.
    const int x = std::max(area.left(), std::min(left, area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(top, area.top() + area.height() - height));
    return {{x, y}, side, heightLimit};
}

} // namespace vantrel
