// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamedRestore.h"

#include <utility>

namespace vantrel {

// Restores a growing reply one partial at a time: offer() starts a background restore or parks the
// text in m_waiting, and the completion callback shows the result and starts the parked one. The
// flags have no lock, hence the single-thread rule. Objects come from make() because start() calls
// shared_from_this(), which needs a shared_ptr owner.
std::shared_ptr<StreamedRestore> StreamedRestore::make(std::shared_ptr<const CloudBoundText::Prepared> sent,
                                                       QObject* context, CancelToken token, Shown shown) {
    return std::shared_ptr<StreamedRestore>(
        new StreamedRestore(std::move(sent), context, std::move(token), std::move(shown)));
}

StreamedRestore::StreamedRestore(std::shared_ptr<const CloudBoundText::Prepared> sent, QObject* context,
                                 CancelToken token, Shown shown)
    : m_sent(std::move(sent)), m_context(context), m_token(std::move(token)), m_shown(std::move(shown)) {}

void StreamedRestore::offer(const QString& partial) {
    if (m_closed || m_token.isCancelled())
        return;
    if (!m_sent->redactedAnything())
        return m_shown(partial);
    if (m_running) {
        m_waiting = partial;
        return;
    }
    start(partial);
}

// A restore already running is not interrupted; its callback sees m_closed and drops the result.
void StreamedRestore::close() {
    m_closed = true;
    m_waiting.reset();
}

void StreamedRestore::start(const QString& partial) {
    m_running = true;
    // The map alone: a partial's look-alikes are not reported, the final reply's are.
    runInBackground<QString>(
        m_context, m_token,
        [sent = m_sent, partial](const CancelToken&) { return sent->prePass->entityMap.restore(partial).text; },
        [self = shared_from_this()](const QString& restored) {
            self->m_running = false;
            if (self->m_closed)
                return;
            self->m_shown(restored);
            // Checked after m_shown, so a close() made inside that call also prevents the next
            // restore.
            if (self->m_waiting)
                self->start(*std::exchange(self->m_waiting, std::nullopt));
        });
}

} // namespace vantrel
