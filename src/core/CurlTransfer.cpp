// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlTransfer.h"

#include "core/CurlExchange.h"
#include "core/CurlWorker.h"

namespace vantrel {

// Owns one exchange for its reader and hands it to the process's shared worker, which runs it on
// its own thread. Buffer calls go straight to the exchange; the worker is poked when it has to act
// on a stop or a resume.
CurlTransfer::CurlTransfer(Request request, Events events, qint64 capacity, qint64 budget)
    : m_worker(CurlWorker::shared()),
      m_exchange(std::make_shared<CurlExchange>(std::move(request), std::move(events), capacity, budget)) {
    if (const std::optional<QString> refusal = m_worker->add(m_exchange))
        m_exchange->refuse(refusedCode, *refusal);
}

CurlTransfer::~CurlTransfer() {
    // Detached first, as the worker may hold the exchange after this object is gone.
    m_exchange->detach();
    stop();
}

void CurlTransfer::stop() {
    m_exchange->stop();
    m_worker->poke(m_exchange);
}

qint64 CurlTransfer::take(char* into, qint64 max) {
    bool resume = false;
    const qint64 taken = m_exchange->take(into, max, resume);
    // The worker's own thread unpauses the handle, so it has to be woken.
    if (resume)
        m_worker->poke(m_exchange);
    return taken;
}

qint64 CurlTransfer::available() const { return m_exchange->available(); }

qint64 CurlTransfer::received() const { return m_exchange->received(); }

void CurlTransfer::acknowledge() { m_exchange->acknowledge(); }

void CurlTransfer::setCapacity(qint64 capacity) { m_exchange->setCapacity(capacity); }

void CurlTransfer::setBudget(qint64 budget) { m_exchange->setBudget(budget); }

} // namespace vantrel
