// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace vantrel {

/**
 * The one rule for where a floating panel goes beside the widget it belongs to (its anchor): on the screen under
 * the anchor's centre, on the side asked for, or on the other side where only that one has room; shifted
 * sideways, never cut, to stay on that screen; and as tall as its content up to the room on its side, which is
 * never less than minimumRoom however close the anchor is to the screen's edge (the panel then covers part of
 * the anchor rather than leaving the screen). Content taller than the room scrolls. GUI thread.
 */
class FloatingPlacement {
public:
    enum class Side { below, above };
    enum class Align {
        centred,   ///< the panel's centre under or over the anchor's
        leftEdges, ///< the panel's left edge at the anchor's
        rightEdges ///< the panel's right edge at the anchor's
    };

    /// The least height a panel keeps, in pixels: a few lines.
    static constexpr int minimumRoom = 80;

    struct Place {
        QPoint topLeft; ///< global
        Side side;
        int heightLimit; ///< the most the panel may be high there, at least minimumRoom
    };

    /**
     * Where a panel of `size` goes beside `anchor`, starting from `side` (the side it is on, or prefers). With
     * `mayTurn`, a panel that does not fit on that side while it fits the other goes there; the side it is on
     * stays as it grows and shrinks while it still fits. Without a screen the panel sits at the anchor, unlimited.
     */
    static Place place(const QWidget* anchor, QSize size, Side side, bool mayTurn, Align align = Align::centred);
};

} // namespace vantrel
