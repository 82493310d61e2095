// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>

namespace vantrel::test {

/// Counts the events of one type that an object receives from now on (for a widget's paints, its grabs too).
class EventCount : public QObject {
public:
    EventCount(QObject& watched, QEvent::Type type) : QObject(&watched), m_type(type) {
        watched.installEventFilter(this);
    }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

} // namespace vantrel::test
