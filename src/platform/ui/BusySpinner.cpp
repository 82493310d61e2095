// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/BusySpinner.h"

#include <QAbstractAnimation>

namespace vantrel {

BusySpinner::BusySpinner(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setFixedSize(28, 8);
    setTextVisible(false);
    connect(&m_frames, &FrameTimer::frame, this, &BusySpinner::step);
}

void BusySpinner::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    holdStyleAnimation();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QProgressBar::hideEvent(event);
    m_frames.stop();
}

// The style starts its animation while it paints the bar, as a child of the bar (the object it redraws). It keeps the
// animation until the bar stops being busy, or until a redraw the animation asks for is refused, as it is in a
// minimized window; the next paint then starts another.
void BusySpinner::holdStyleAnimation() {
    if (!m_styleAnimation)
        m_styleAnimation = findChild<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_styleAnimation)
        return;
    if (m_styleAnimation->state() == QAbstractAnimation::Running)
        m_styleAnimation->pause();
    if (!m_frames.isActive()) {
        m_sinceStep.start();
        m_frames.start();
    }
}

void BusySpinner::step() {
    if (!m_styleAnimation) {
        m_frames.stop();
        return;
    }
    // The style reads its step from the animation's time and asks for the redraw through it.
    m_styleAnimation->setCurrentTime(m_styleAnimation->currentTime() + int(m_sinceStep.restart()));
}

} // namespace vantrel
