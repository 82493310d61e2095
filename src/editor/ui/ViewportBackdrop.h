// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRect>

class QWidget;

namespace vantrel {

/**
 * Lets a see-through text viewport paint as an opaque one: under its own painting it draws what the widgets
 * behind it paint there, from a picture taken once per place and size. A keystroke then repaints the line it
 * changed, not the gradient and translucent cards behind it as well. The picture is taken again when the
 * viewport moves on a widget behind it, when it or one of them changes size, or when its palette or style
 * changes. The owner repaints the viewport whole after a scroll: moving its pixels would move the picture with
 * the text, and the backdrop does not see the scroll.
 *
 * Installed on the viewport, which must not change what it shows through except by those means. GUI thread only.
 */
class ViewportBackdrop : public QObject {
public:
    explicit ViewportBackdrop(QWidget& viewport);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePictureIfStale();

    QWidget& m_viewport;
    QPixmap m_picture;
    QList<QRect> m_takenOn; ///< the viewport's place on each widget behind it and their sizes, at the picture
};

} // namespace vantrel
