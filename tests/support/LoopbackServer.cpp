// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopbackServer.h"

#include <httplib.h>

namespace vantrel::test {

QByteArray LoopbackServer::Request::header(const char* name) const {
    // seen() stores names in lower case, so lowering `name` as well makes the lookup ignore case.
    const auto it = headers.find(QByteArray(name).toLower().toStdString());
    return it == headers.end() ? QByteArray() : QByteArray::fromStdString(it->second);
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {
    // One request per connection: an idle keep-alive connection would hold stop() up for seconds.
    m_server->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() {
    *m_stopping = true;
    m_server->stop();
    // There is no thread to join when start() was never called or found no port.
    if (m_thread.joinable())
        m_thread.join();
}

bool LoopbackServer::start() {
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    // The port is already bound here, so url() is right before the thread runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so a quick test could otherwise never end.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LoopbackServer::serveSlowly(const QString& path) {
    // The handler shares ownership of the flag and so doesn't depend on `this`.
    m_server->Get(path.toStdString(), [stopping = m_stopping](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(size_t(slowBodyBytes), "application/octet-stream",
                                      [stopping](size_t, size_t, httplib::DataSink& sink) {
                                          // At this pace the declared 50,000,000 bytes need about
                                          // 763 blocks, some 38 seconds, which leaves a test time
                                          // to stop midway.
                                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                          const std::string block(65536, 'a');
                                          // False ends the transfer, either because the server is
                                          // stopping or because the write failed.
                                          return !*stopping && sink.write(block.data(), block.size());
                                      });
    });
}

QString LoopbackServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

QUrl LoopbackServer::url(const QString& path) const { return QUrl(origin() + path); }

void LoopbackServer::seen(const httplib::Request& request) {
    Request copy{request.method, request.path, request.body, {}};
    for (const auto& [name, value] : request.headers)
        copy.headers.emplace(QByteArray::fromStdString(name).toLower().toStdString(), value);
    // Handlers run on the server's threads while the test reads, so only the append needs the
    // lock; the copy is made before it.
    std::lock_guard lock(m_mutex);
    m_seen.push_back(std::move(copy));
}

std::vector<LoopbackServer::Request> LoopbackServer::seenRequests() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

bool LoopbackServer::pause(std::chrono::milliseconds duration) const {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (*m_stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Checked again because the flag may have been set during the last sleep, or the duration was
    // zero.
    return !*m_stopping;
}

} // namespace vantrel::test
