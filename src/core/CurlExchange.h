// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CurlTransfer.h"
#include "core/DesktopProxy.h"

#include <atomic>
#include <mutex>
#include <optional>

using CURL = void;
struct curl_slist;

namespace vantrel {

/**
 * What one CurlTransfer shares with the transport thread: libcurl's handle with its hooks, the buffer of the
 * answer and the events. The reader's thread takes from the buffer; the transport thread runs the handle and
 * tells the events, until the reader detaches them. Kept alive by both sides, so neither waits for the other.
 */
class CurlExchange {
public:
    CurlExchange(CurlTransfer::Request request, CurlTransfer::Events events, qint64 capacity, qint64 budget);
    ~CurlExchange();
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    /// Trusts the certificates of this PEM file instead of the system's, for every exchange made afterwards: for
    /// benchmarks that play a TLS service on loopback. Before the first exchange.
    static void setTrustedCertificatesForTesting(const QByteArray& pemFile);

    // Any thread.
    void stop() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    /// No event starts after this returns (one under way is waited for: a queued call, never the network).
    void detach();
    /// Tells `ended(code, message)` unless stopped; for an exchange that never reached the transport.
    void refuse(int code, const QString& message);
    /// Returns the bytes taken; `resume` says whether the transport thread must unpause the transfer.
    qint64 take(char* into, qint64 max, bool& resume);
    qint64 available() const;
    qint64 received() const { return m_received; }
    void acknowledge();
    void setCapacity(qint64 capacity);
    void setBudget(qint64 budget) { m_budget = budget; }

    // The transport thread.
    CURL* easy() const { return m_easy; }
    /// Whether a take() asked for the transfer to go on; clears the request.
    bool takeResume();
    /// Tells how the transfer ended (libcurl's `code`), unless it was stopped.
    void end(int code);

private:
    friend struct CurlCallbacks; // libcurl's hooks, typed as its header declares them
    void configure();
    template <class Event, class... Args>
    void tell(const Event& event, Args&&... args);
    /// `code`, or the code of an answer that could not be read when libcurl reports that as a failed receive.
    int unreadableAsSuch(int code) const;
    QString proxyFailure(int code) const;

    CurlTransfer::Request m_request;
    std::optional<DesktopProxy> m_proxy;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorText[256] = {};

    std::mutex m_eventsMutex;
    CurlTransfer::Events m_events; // guarded by m_eventsMutex
    bool m_detached = false;       // guarded by m_eventsMutex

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
    CurlTransfer::Head m_head;
    qint64 m_wireBytes = 0;
    qint64 m_sentBody = 0;
    bool m_headTold = false;
    bool m_headersSent = false;
    bool m_sentReported = false;
    bool m_framingRefused = false;
    bool m_protocolChanged = false;
    qint64 m_lastUpload = -1;
};

} // namespace vantrel
