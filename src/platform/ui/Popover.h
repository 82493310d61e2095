// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QPointer>

class QPainterPath;

namespace vantrel {

class FittingScrollArea;

/**
 * A light panel that opens under a widget with its arrow on that widget's bottom edge, and closes when the
 * user clicks elsewhere or presses Escape. It is not detachable. Put the content into content(). It ends at
 * the bottom of the screen's available area: content taller than that room scrolls. Content that changes while
 * open is fitted again. GUI thread only.
 */
class Popover : public QFrame {
    Q_OBJECT

public:
    /// `width` is the panel's fixed width in pixels, arrow aside.
    explicit Popover(int width, QWidget* parent = nullptr);

    /// The widget that holds the content, inside the margins.
    QWidget* content() const { return m_content; }

    /// Opens the popover centred under `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);

    static constexpr int arrowHeight = 8;

Q_SIGNALS:
    /// The popover closed, by any means.
    void closed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Fits the height to the content at the fixed width, within the room below the anchor.
    void fitHeight();
    /// The panel with its arrow, as drawn.
    QPainterPath outline() const;
    /// Cuts the window to outline() when the desktop cannot show its transparent corners, else uncuts it.
    void updateShapeMask();

    QWidget* m_content;
    FittingScrollArea* m_scroll; ///< m_content, within the room below the anchor
    int m_arrowX = 0;            ///< the arrow's tip, from the left edge
    bool m_cutToShape = false;   ///< the desktop does not composite: the window is masked to its outline
};

} // namespace vantrel
