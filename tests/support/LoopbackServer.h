// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vantrel::test {

/**
 * An HTTP server on 127.0.0.1 at a free port, running on its own thread, that plays a remote service in
 * tests. Routes are registered on server() before start(); stopped and joined on destruction. Streaming
 * handlers wait through pause(), so the server can shut down while they hold a connection open.
 */
class LoopbackServer {
public:
    /// What a handler saw of a request.
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::multimap<std::string, std::string> headers; ///< names in lower case

        /// The first value of the header `name` (any case); empty when absent.
        QByteArray header(const char* name) const;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }
    /// What serveSlowly() declares: a download pinned to another size is refused at its first answer.
    static constexpr qint64 slowBodyBytes = 50'000'000;
    /// Answers GET `path` slowly and without end: 64 KiB every 50 ms of a declared slowBodyBytes, until the
    /// server stops; for tests that stop a transfer midway.
    void serveSlowly(const QString& path);
    /// Binds and starts serving, returning once the server accepts connections; false when no port could be bound.
    bool start();
    /// http://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path = QString()) const;
    QString origin() const;

    /// Records a request from a handler that calls it first (before a stream it holds open ends).
    void seen(const httplib::Request& request);
    /// The requests handlers recorded with seen(), oldest first.
    std::vector<Request> seenRequests() const;
    /// Sleeps in small steps; false as soon as the server is stopping.
    bool pause(std::chrono::milliseconds duration) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::shared_ptr<std::atomic_bool> m_stopping = std::make_shared<std::atomic_bool>(false);
    mutable std::mutex m_mutex;
    std::vector<Request> m_seen; // guarded by m_mutex
};

} // namespace vantrel::test
