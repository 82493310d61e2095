// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

/**
 * An HTTP server on 127.0.0.1 at a free port that plays a remote service. Register handlers on `http`
 * before start(); every request is recorded. Streaming handlers poll `stopping` so the server can shut down
 * while they hold a connection open.
 */
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::multimap<std::string, std::string, httplib::detail::ci> headers;

        QByteArray header(const char* name) const {
            const auto it = headers.find(name);
            return it == headers.end() ? QByteArray() : QByteArray::fromStdString(it->second);
        }
    };

    httplib::Server http;
    std::atomic_bool stopping{false};

    LoopbackServer() {
        http.set_logger([this](const httplib::Request& request, const httplib::Response&) { record(request); });
    }

    ~LoopbackServer() {
        stopping = true;
        http.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start() {
        m_port = http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this]() { http.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so a quick test could otherwise never end.
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    QString url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    /// Requests that reached a handler and were answered, oldest first. Streams appear once they end.
    std::vector<Request> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    /// Requests whose headers arrived, recorded by handlers that call seen() first (streams still open).
    void seen(const httplib::Request& request) { record(request, &m_seen); }
    std::vector<Request> seenRequests() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    /// Sleeps in small steps; false when the server is stopping.
    bool pause(std::chrono::milliseconds duration) const {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (stopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stopping;
    }

private:
    void record(const httplib::Request& request, std::vector<Request>* into = nullptr) {
        Request copy{request.method, request.path, request.body, {}};
        for (const auto& [name, value] : request.headers)
            copy.headers.emplace(name, value);
        std::lock_guard lock(m_mutex);
        (into ? *into : m_requests).push_back(std::move(copy));
    }

    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests; // guarded by m_mutex
    std::vector<Request> m_seen;     // guarded by m_mutex
};

} // namespace vantrel::test
