// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionFieldRefresh.h"

namespace vantrel {

// Filters the store's change signal by field and folds repeated requests into one queued run of
// the refresh.
SessionFieldRefresh::SessionFieldRefresh(SessionStore& session, Fields fields, std::function<void()> refresh,
                                         QObject* view)
    : QObject(view), m_fields(std::move(fields)), m_refresh(std::move(refresh)) {
    connect(&session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (m_fields.contains(field))
            schedule();
    });
}

void SessionFieldRefresh::schedule() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &SessionFieldRefresh::run, Qt::QueuedConnection);
}

void SessionFieldRefresh::run() {
    // Lowered before the refresh runs, so a followed field changed by the refresh itself queues
    // another run.
    m_scheduled = false;
    m_refresh();
    Q_EMIT refreshed();
}

} // namespace vantrel
