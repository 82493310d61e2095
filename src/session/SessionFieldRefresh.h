// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"

#include <QObject>
#include <QSet>

#include <functional>

namespace vantrel {

/**
 * A view's refresh, run after the session fields the view shows change: once, on the next turn of the event
 * loop, however many of them changed meanwhile. A keystroke (text and caret) or the end of an enhance (a dozen
 * fields) costs one refresh; a field the view does not show (a log line, a level bar) costs none.
 *
 * A child of the view it refreshes, so no refresh runs once the view is gone. GUI thread only.
 */
class SessionFieldRefresh : public QObject {
    Q_OBJECT

public:
    using Fields = QSet<SessionStore::Field>;

    SessionFieldRefresh(SessionStore& session, Fields fields, std::function<void()> refresh, QObject* view);

    /// Asks for the refresh on the next turn, as a change of a followed field does.
    void schedule();

Q_SIGNALS:
    /// The view has just been refreshed.
    void refreshed();

private:
    void run();

    Fields m_fields;
    std::function<void()> m_refresh;
    bool m_scheduled = false;
};

} // namespace vantrel
