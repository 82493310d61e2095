// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace vantrel {

/**
 * The clock of a small busy animation: it ticks `framesPerSecond` times a second while it runs. Qt's own animation
 * clock wakes the GUI thread sixty times a second for as long as any animation runs, which a busy symbol does not
 * need. Every frame timer of one rate ticks on the same instants (the multiples of its interval on the steady
 * clock), so the busy symbols of a window step together, in one wakeup.
 */
class FrameTimer : public QObject {
    Q_OBJECT

public:
    explicit FrameTimer(int framesPerSecond, QObject* parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    void frame();

private:
    void waitForNextFrame();

    int m_intervalMs;
    QTimer m_timer; ///< single-shot, to the next frame's instant
};

} // namespace vantrel
