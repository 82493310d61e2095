// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>

#include <optional>

namespace vantrel::test {

/**
 * Counts the events that an object receives from now on, of one type or of every type (for a widget's paints,
 * its grabs too). Watching the application counts what it delivers to every object of the GUI thread.
 */
class EventCount : public QObject {
public:
    explicit EventCount(QObject& watched, std::optional<QEvent::Type> type = std::nullopt)
        : QObject(&watched), m_type(type) {
        watched.installEventFilter(this);
    }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!m_type || event->type() == *m_type)
            ++m_count;
        return false;
    }

private:
    std::optional<QEvent::Type> m_type;
    int m_count = 0;
};

} // namespace vantrel::test
