// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlWorker.h"

#include "core/CurlExchange.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <curl/curl.h>
#include <system_error>

namespace vantrel {

namespace {

/// How long the thread sleeps at most between two looks at its transfers (a new request or a stop wakes it).
constexpr int pollMs = 1000;

std::atomic_bool failNextStart{false};

struct Current {
    std::mutex mutex;
    std::shared_ptr<CurlWorker> worker; // guarded by mutex
    bool exiting = false;               // guarded by mutex
    bool stopsAtExit = false;           // guarded by mutex
};

/// Never destroyed: the exit handler and late exchanges may still reach it during static destruction.
Current& current() {
    static Current* const current = new Current;
    return *current;
}

void stopAtExit() {
    std::shared_ptr<CurlWorker> worker;
    {
        const std::lock_guard lock(current().mutex);
        current().exiting = true;
        worker = current().worker;
    }
    if (worker)
        worker->stop();
}

void lockShare(CURL*, curl_lock_data, curl_lock_access, void* mutex) {
    static_cast<std::recursive_mutex*>(mutex)->lock();
}

void unlockShare(CURL*, curl_lock_data, void* mutex) { static_cast<std::recursive_mutex*>(mutex)->unlock(); }

} // namespace

std::shared_ptr<CurlWorker> CurlWorker::shared() {
    Current& state = current();
    const std::lock_guard lock(state.mutex);
    if (state.exiting || (state.worker && !state.worker->startFailure()))
        return state.worker;
    state.worker = std::make_shared<CurlWorker>();
    // Registered after libcurl's first set-up (which registers its TLS library's clean-up), so it runs before
    // that clean-up: the thread is gone before the libraries it uses are.
    if (!state.stopsAtExit)
        state.stopsAtExit = std::atexit(&stopAtExit) == 0;
    return state.worker;
}

void CurlWorker::failNextStartForTesting() { failNextStart = true; }

CurlWorker::CurlWorker() {
    // Once per process, before any handle and while no other thread uses libcurl.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        m_startFailure = QStringLiteral("the network library could not be set up (%1)")
                             .arg(QString::fromUtf8(curl_easy_strerror(initialised)));
        return;
    }
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    if (!m_multi || !m_share) {
        m_startFailure = QStringLiteral("the system is short of memory");
        return;
    }
    // More exchanges than this wait in libcurl's queue for a connection to free.
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, maxConnections);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxHostConnections);
    // Connections already live in the multi handle's cache; the share adds TLS sessions and resolved names, which
    // libcurl otherwise keeps per exchange.
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &lockShare);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, &m_shareMutex);
    try {
        if (failNextStart.exchange(false))
            throw std::system_error(EAGAIN, std::generic_category());
        m_thread = std::thread(&CurlWorker::run, this);
    } catch (const std::system_error& error) {
        m_startFailure = QStringLiteral("the system could not start a thread (%1)")
                             .arg(QString::fromLocal8Bit(error.code().message()));
    }
}

CurlWorker::~CurlWorker() {
    stop();
    if (m_share)
        curl_share_cleanup(m_share);
}

void CurlWorker::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    if (m_thread.joinable()) {
        curl_multi_wakeup(m_multi);
        m_thread.join();
    }
    // Closes the kept connections now, while their TLS library is still there.
    if (m_multi)
        curl_multi_cleanup(std::exchange(m_multi, nullptr));
}

bool CurlWorker::add(const std::shared_ptr<CurlExchange>& exchange) {
    // The share lives as long as this worker, which the exchange holds; it takes the share's lock itself, so
    // not under m_mutex.
    curl_easy_setopt(exchange->easy(), CURLOPT_SHARE, m_share);
    {
        const std::lock_guard lock(m_mutex);
        if (m_quit || !m_thread.joinable())
            return false;
        m_added.push_back(exchange);
    }
    curl_multi_wakeup(m_multi);
    return true;
}

void CurlWorker::poke(const std::shared_ptr<CurlExchange>& exchange) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_quit || !m_thread.joinable())
            return;
        m_poked.push_back(exchange);
    }
    curl_multi_wakeup(m_multi);
}

void CurlWorker::run() {
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit)
                break;
        }
        try {
            turn();
        } catch (...) {
            // Out of memory in a queue: what was not taken is looked at on the next turn.
        }
    }
    // Stopped with the process: what still runs ends without a word.
    while (!m_running.empty())
        remove(m_running.begin()->first);
    const std::lock_guard lock(m_mutex);
    m_added.clear();
    m_poked.clear();
}

void CurlWorker::turn() {
    takeQueued();
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        if (const auto found = m_running.find(easy); found != m_running.end()) {
            const std::shared_ptr<CurlExchange> exchange = found->second;
            remove(easy);
            exchange->end(result);
        }
    }
    // A proxy's refusal seen during this turn ends its exchange before the next turn reads its body.
    {
        const std::lock_guard lock(m_mutex);
        if (!m_poked.empty())
            return;
    }
    curl_multi_poll(m_multi, nullptr, 0, pollMs, nullptr);
}

void CurlWorker::takeQueued() {
    std::vector<std::shared_ptr<CurlExchange>> added;
    std::vector<std::shared_ptr<CurlExchange>> poked;
    {
        const std::lock_guard lock(m_mutex);
        added.swap(m_added);
        poked.swap(m_poked);
    }
    for (const auto& exchange : added) {
        if (exchange->isStopped())
            continue;
        if (curl_multi_add_handle(m_multi, exchange->easy()) != CURLM_OK) {
            exchange->end(CURLE_OUT_OF_MEMORY);
            continue;
        }
        m_running.emplace(exchange->easy(), exchange);
    }
    for (const auto& exchange : poked) {
        if (!m_running.contains(exchange->easy()))
            continue;
        if (exchange->isStopped()) {
            remove(exchange->easy());
        } else if (exchange->proxyRefusedTunnel()) {
            remove(exchange->easy());
            exchange->end(CURLE_PROXY);
        } else if (exchange->takeResume()) {
            curl_easy_pause(exchange->easy(), CURLPAUSE_CONT);
        }
    }
}

void CurlWorker::remove(CURL* easy) {
    curl_multi_remove_handle(m_multi, easy);
    m_running.erase(easy);
}

} // namespace vantrel
