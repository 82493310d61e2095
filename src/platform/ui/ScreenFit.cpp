// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantrel {

namespace {

/// A title bar and borders as common window managers draw them; the real frame is known once shown.
constexpr QSize assumedFrame(8, 40);

class ScreenFit : public QObject {
public:
    ScreenFit(QWidget* window, QSize preferred) : QObject(window), m_window(window), m_preferred(preferred) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the window's own show handling, so that a dialog centres itself on its parent at the fitted size.
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous())
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        const QScreen* screen = m_window->screen();
        if (!screen)
            return;
        const QSize frame = m_window->testAttribute(Qt::WA_WState_Created) && m_shownBefore
                                ? m_window->frameGeometry().size() - m_window->size()
                                : assumedFrame;
        const QRect available = screen->availableGeometry();
        const QSize room = available.size() - frame;
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(room));
        // An unbounded maximum stays unbounded, so the window can still be maximised to the whole area.
        QSize maximum = m_window->maximumSize();
        if (maximum.width() < QWIDGETSIZE_MAX)
            maximum.setWidth(std::min(maximum.width(), room.width()));
        if (maximum.height() < QWIDGETSIZE_MAX)
            maximum.setHeight(std::min(maximum.height(), room.height()));
        m_window->setMaximumSize(maximum);
        const QSize wanted = !m_shownBefore && m_preferred.isValid() ? m_preferred : m_window->size();
        m_window->resize(wanted.boundedTo(room).expandedTo(m_window->minimumSize()));
        m_shownBefore = true;
        // A window placed earlier keeps its place while it is on the screen whole.
        const QRect outer(m_window->pos(), m_window->size() + frame);
        if (m_window->testAttribute(Qt::WA_Moved) && !available.contains(outer))
            m_window->move(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())),
                           std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    }

    QWidget* m_window;
    QSize m_preferred;
    bool m_shownBefore = false;
};

} // namespace

void keepWithinScreen(QWidget* window, QSize preferred) { new ScreenFit(window, preferred); }

} // namespace vantrel
