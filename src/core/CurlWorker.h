// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

using CURL = void;
using CURLM = void;
using CURLSH = void;

namespace vantrel {

class CurlExchange;

/**
 * The process's one transport thread: a libcurl multi handle that runs every exchange of the process, as
 * libcurl is built to be used. Exchanges are handed over through a locked queue and the thread is woken
 * (curl_multi_wakeup); a stop or a resume is applied on the thread, never by the caller, who never waits for it.
 * Connections are kept for the next exchange to the same host, TLS sessions are resumed, and the multi handle
 * limits connections at once (in all and per host): an exchange past those waits in libcurl's queue.
 *
 * A worker whose thread could not start says why (startFailure()), and the next shared() tries again. The
 * worker is stopped when the process exits (exit() or a return from main), before the libraries' own clean-up,
 * so no thread of it runs on into that clean-up.
 */
class CurlWorker {
public:
    static constexpr long maxConnections = 64;
    static constexpr long maxHostConnections = 16;

    /// The process's worker: started on first use, and again at a use after a start that failed; none once the
    /// process exits without having used one.
    static std::shared_ptr<CurlWorker> shared();
    /// Makes the next start fail as when the system has no thread to give.
    static void failNextStartForTesting();

    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    /// What kept the thread from starting (for a message: "the system could not start a thread (…)"); none
    /// while it runs.
    const std::optional<QString>& startFailure() const { return m_startFailure; }
    /// Hands `exchange` to the thread; false when the worker does not run (not started, or stopped at exit).
    [[nodiscard]] bool add(const std::shared_ptr<CurlExchange>& exchange);
    /// Has the thread look at `exchange` again soon: it was stopped, its reader asks for more, or its proxy
    /// refused it. Any thread, the transport thread included.
    void poke(const std::shared_ptr<CurlExchange>& exchange);
    /// Stops every exchange and waits for the thread; afterwards add() refuses. Idempotent.
    void stop();

private:
    void run();
    void turn();
    void takeQueued();
    void remove(CURL* easy);

    std::optional<QString> m_startFailure;
    CURLM* m_multi = nullptr;
    CURLSH* m_share = nullptr;
    std::recursive_mutex m_shareMutex; ///< guards what the share holds (TLS sessions, resolved names) across threads

    std::mutex m_mutex;
    std::vector<std::shared_ptr<CurlExchange>> m_added; // guarded by m_mutex
    std::vector<std::shared_ptr<CurlExchange>> m_poked; // guarded by m_mutex
    bool m_quit = false;                                // guarded by m_mutex

    // Only the thread touches this.
    std::unordered_map<CURL*, std::shared_ptr<CurlExchange>> m_running;

    std::thread m_thread;
};

} // namespace vantrel
