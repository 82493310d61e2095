// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace vantrel::test {

/**
 * An HTTP server on 127.0.0.1 at a free port, running on its own thread, that plays a remote service in
 * tests. Routes are registered on server() before start(); stopped and joined on destruction.
 */
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }
    /// Answers GET `path` slowly and without end: 64 KiB every 50 ms of a declared 50 MB, until the server
    /// stops; for tests that stop a transfer midway.
    void serveSlowly(const QString& path);
    /// Binds and starts serving; false when no port could be bound.
    bool start();
    /// http://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path = QString()) const;
    QString origin() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::shared_ptr<std::atomic_bool> m_stopping = std::make_shared<std::atomic_bool>(false);
};

} // namespace vantrel::test
