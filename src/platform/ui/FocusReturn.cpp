// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vantrel {

namespace {

bool takesFocus(const QWidget* widget) { return widget && widget->isVisible() && widget->isEnabled(); }

void giveFocusBack(QWidget* opener, QWidget* fallback) {
    QWidget* target = takesFocus(opener) ? opener : fallback;
    if (!takesFocus(target))
        return;
    if (const QWidget* active = QApplication::activeWindow(); active && active != target->window())
        return;
    target->window()->activateWindow();
    target->setFocus(Qt::ActiveWindowFocusReason);
}

/// Lives as long as the window it watches.
class FocusReturn : public QObject {
public:
    FocusReturn(QWidget* window, QWidget* opener, QWidget* fallback)
        : QObject(window), m_opener(opener), m_fallback(fallback) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Not a minimised window's, which the desktop hides.
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // Once the closing window has let go of the keyboard, which happens after its hide event.
            QTimer::singleShot(0, qApp,
                               [opener = m_opener, fallback = m_fallback] { giveFocusBack(opener, fallback); });
        }
        return false;
    }

private:
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_fallback;
};

} // namespace

void returnFocusWhenClosed(QWidget* window, QWidget* fallback) {
    QWidget* opener = QApplication::focusWidget();
    // A control inside the window itself has nothing to return to.
    if (opener && opener->window() == window)
        opener = nullptr;
    new FocusReturn(window, opener, fallback);
}

} // namespace vantrel
