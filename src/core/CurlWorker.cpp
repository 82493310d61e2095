// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlWorker.h"

#include "core/CurlExchange.h"

#include <curl/curl.h>
#include <system_error>

namespace vantrel {

namespace {

/// How long the thread sleeps at most between two looks at its transfers (a new request or a stop wakes it).
constexpr int pollMs = 1000;

} // namespace

const QString CurlWorker::tooManyMessage =
    QStringLiteral("Too many requests are running at once; try again when one has finished.");
const QString CurlWorker::unavailableMessage = QStringLiteral(
    "The network connection could not be started: the system is short of memory or threads. Close other programs "
    "and try again.");

std::shared_ptr<CurlWorker> CurlWorker::shared() {
    static const std::shared_ptr<CurlWorker> worker = std::make_shared<CurlWorker>();
    return worker;
}

CurlWorker::CurlWorker() {
    // Once per process, before any handle and while no other thread uses libcurl.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return;
    m_multi = curl_multi_init();
    if (!m_multi)
        return;
    try {
        m_thread = std::thread(&CurlWorker::run, this);
    } catch (const std::system_error&) {
        curl_multi_cleanup(std::exchange(m_multi, nullptr));
    }
}

CurlWorker::~CurlWorker() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    curl_multi_cleanup(m_multi);
}

std::optional<QString> CurlWorker::add(const std::shared_ptr<CurlExchange>& exchange) {
    if (!m_thread.joinable() || !exchange->easy())
        return unavailableMessage;
    if (m_admitted.fetch_add(1) >= maxRunning) {
        --m_admitted;
        return tooManyMessage;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_added.push_back(exchange);
    }
    curl_multi_wakeup(m_multi);
    return std::nullopt;
}

void CurlWorker::poke(const std::shared_ptr<CurlExchange>& exchange) {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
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
    m_admitted -= int(m_added.size());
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
        if (exchange->isStopped() || curl_multi_add_handle(m_multi, exchange->easy()) != CURLM_OK) {
            --m_admitted;
            continue;
        }
        m_running.emplace(exchange->easy(), exchange);
    }
    for (const auto& exchange : poked) {
        if (!m_running.contains(exchange->easy()))
            continue;
        if (exchange->isStopped())
            remove(exchange->easy());
        else if (exchange->takeResume())
            curl_easy_pause(exchange->easy(), CURLPAUSE_CONT);
    }
}

void CurlWorker::remove(CURL* easy) {
    curl_multi_remove_handle(m_multi, easy);
    m_running.erase(easy);
    --m_admitted;
}

} // namespace vantrel
