// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/DesktopProxy.h"
#include "core/TransferTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using CURL = void;
struct curl_slist;

namespace vantrel {

class CurlWorker;

/**
 * One HTTP/1.1 exchange run by libcurl on the process's one transport thread (CurlWorker), which hands every
 * byte of the answer over whatever its status (no layer holds a sign-in answer back). What arrived waits in a
 * buffer the reader takes from on its own thread; while the buffer holds `capacity` bytes, reading from the
 * socket pauses, so an answer costs at most that much memory however fast the peer sends. Redirects are never
 * followed here; the caller decides.
 *
 * The events (TransferEvents) run on the transport thread. An exchange the transport cannot take (its thread
 * could not start, the proxy setting cannot be read) ends at once with its failure, on the thread that made
 * it. More exchanges than may run at once wait in libcurl's queue for a connection; none is refused for load.
 *
 * Shared by the reader and the transport thread, so neither waits for the other: close() stops the exchange
 * without waiting for the network, and no event runs once it has returned.
 */
class CurlExchange : public std::enable_shared_from_this<CurlExchange> {
    struct Private {};

public:
    /// Starts an exchange at once. `capacity` 0 leaves the buffer unbounded; `budget` bounds what framing takes.
    static std::shared_ptr<CurlExchange> start(TransferRequest request, TransferEvents events, qint64 capacity,
                                               qint64 budget);
    CurlExchange(Private, TransferRequest request, TransferEvents events, qint64 capacity, qint64 budget);
    ~CurlExchange();
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    /// Trusts the certificates of this PEM file instead of the system's, for every exchange made afterwards: for
    /// benchmarks that play a TLS service on loopback. Before the first exchange.
    static void setTrustedCertificatesForTesting(const QByteArray& pemFile);

    // The reader's side, from any thread.
    /// Ends the exchange soon; no event follows once the transport thread has seen it.
    void stop();
    /// Stops the exchange, and no event starts after this returns (one under way is waited for: a queued call,
    /// never the network).
    void close();
    /// Moves up to `max` buffered bytes to `into`; returns how many.
    qint64 take(char* into, qint64 max);
    qint64 available() const;
    /// Body bytes received so far (in the buffer or taken).
    qint64 received() const { return m_received; }
    /// Marks the buffer's bytes as announced, so the next arrival raises `data` again.
    void acknowledge();
    void setCapacity(qint64 capacity);
    void setBudget(qint64 budget) { m_budget = budget; }

    // The transport thread.
    CURL* easy() const { return m_easy; }
    bool isStopped() const { return m_stopped; }
    /// The proxy answered the tunnel request with a refusal, whose body is not read: the exchange ends now.
    bool proxyRefusedTunnel() const { return m_tunnelRefused; }
    /// Whether a take() asked for the transfer to go on; clears the request.
    bool takeResume();
    /// Tells how the transfer ended (libcurl's `code`), unless it was stopped.
    void end(int code);
    /// Tells `ended(failure)` unless stopped: for an exchange that never reached libcurl.
    void fail(const TransportFailure& failure);

private:
    friend struct CurlCallbacks; // libcurl's hooks, typed as its header declares them
    void configure();
    template <class Event, class... Args>
    void tell(const Event& event, Args&&... args);
    /// `code`, or the code of an answer that could not be read when libcurl reports that as a failed receive.
    int unreadableAsSuch(int code) const;
    std::optional<TransportFailure> proxyFailure(int code) const;
    TransportFailure failure(TransportFailure::Kind kind, int code) const;
    void readConnectAnswer(const char* data, size_t size);
    /// Whether the exchange goes through a tunnel the proxy opens (CONNECT), which https through an HTTP proxy does.
    bool tunnels() const;

    TransferRequest m_request;
    ProxyChoice m_proxy;
    std::shared_ptr<CurlWorker> m_worker; // the worker this exchange was handed to
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorText[256] = {};

    std::mutex m_eventsMutex;
    TransferEvents m_events; // guarded by m_eventsMutex
    bool m_detached = false; // guarded by m_eventsMutex

    mutable std::mutex m_mutex;
    QByteArray m_buffer;      // guarded by m_mutex
    bool m_announced = false; // guarded by m_mutex
    bool m_paused = false;    // guarded by m_mutex
    bool m_resume = false;    // guarded by m_mutex
    qint64 m_capacity = 0;    // guarded by m_mutex
    std::atomic_bool m_stopped{false};
    std::atomic<qint64> m_budget;
    std::atomic<qint64> m_received{0};

    // Only the transport thread touches these.
    TransferHead m_head;
    qint64 m_wireBytes = 0;
    qint64 m_sentBody = 0;
    int m_connectStatus = 0; ///< the proxy's answer to the tunnel request, read from its head
    qint64 m_connectBytes = 0;
    bool m_tunnelRefused = false;
    bool m_connectHeadDone = false;
    bool m_headTold = false;
    bool m_headersSent = false;
    bool m_sentReported = false;
    bool m_framingRefused = false;
    bool m_protocolChanged = false;
    qint64 m_lastUpload = -1;
};

} // namespace vantrel
