// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

using CURL = void;
using CURLM = void;

namespace vantrel {

class CurlExchange;

/**
 * The process's one transport thread: a libcurl multi handle that runs every exchange of the process, as
 * libcurl is built to be used. Exchanges are handed over through a locked queue and the thread is woken
 * (curl_multi_wakeup); a stop or a resume is applied on the thread, never by the caller, who never waits for it.
 * At most `maxRunning` exchanges run at once; past that an exchange is refused at once. When the last owner
 * lets go (at the end of the process), the thread stops every exchange and is waited for.
 */
class CurlWorker {
public:
    static constexpr int maxRunning = 256;
    static const QString tooManyMessage;
    static const QString unavailableMessage;

    /// The process's worker, started on first use.
    static std::shared_ptr<CurlWorker> shared();

    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    /// Hands `exchange` to the thread; otherwise the sentence that says why it cannot run.
    std::optional<QString> add(const std::shared_ptr<CurlExchange>& exchange);
    /// Has the thread look at `exchange` again soon: it was stopped, or its reader asks for more.
    void poke(const std::shared_ptr<CurlExchange>& exchange);

private:
    void run();
    void turn();
    void takeQueued();
    void remove(CURL* easy);

    CURLM* m_multi = nullptr;
    std::atomic<int> m_admitted{0}; ///< added and not yet removed by the thread

    std::mutex m_mutex;
    std::vector<std::shared_ptr<CurlExchange>> m_added; // guarded by m_mutex
    std::vector<std::shared_ptr<CurlExchange>> m_poked; // guarded by m_mutex
    bool m_quit = false;                                // guarded by m_mutex

    // Only the thread touches this.
    std::unordered_map<CURL*, std::shared_ptr<CurlExchange>> m_running;

    std::thread m_thread;
};

} // namespace vantrel
