// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FrameTimer.h"

#include <QDeadlineTimer>

namespace vantrel {

FrameTimer::FrameTimer(int framesPerSecond, QObject* parent) : QObject(parent), m_intervalMs(1000 / framesPerSecond) {
    m_timer.setSingleShot(true);
    // Qt lands a coarse timer on a whole millisecond: timers aimed at one instant from different moments expire
    // together, in one pass of the event loop, where precise ones would keep their fractions apart.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        waitForNextFrame(); // before the frame, which may stop the timer
        Q_EMIT frame();
    });
}

void FrameTimer::start() {
    if (!m_timer.isActive())
        waitForNextFrame();
}

void FrameTimer::stop() { m_timer.stop(); }

void FrameTimer::waitForNextFrame() {
    const qint64 now = QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    m_timer.start(int(m_intervalMs - now % m_intervalMs));
}

} // namespace vantrel
