// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/FrameTimer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

class QAbstractAnimation;

namespace vantrel {

/**
 * The small busy indicator of chips and banners: an endless bar without text, moving at `frameRate` frames a
 * second while it is shown.
 *
 * The style draws the bar's motion from an animation of its own, which Qt steps at the display's rate; the spinner
 * holds that animation still and steps it on a frame timer instead, so the motion keeps its speed while the GUI
 * thread wakes a third as often. A style that makes no such animation draws the bar as it always does.
 */
class BusySpinner : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int frameRate = 20;

    explicit BusySpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Takes over the animation the style has just started for this bar, if it did.
    void holdStyleAnimation();
    void step();

    FrameTimer m_frames{frameRate};
    QElapsedTimer m_sinceStep;
    QPointer<QAbstractAnimation> m_styleAnimation;
};

} // namespace vantrel
