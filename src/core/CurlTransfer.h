// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using CURL = void;
using CURLM = void;
struct curl_slist;

namespace vantrel {

/**
 * One HTTP/1.1 exchange run by libcurl on a thread of its own, which hands every byte of the answer to this
 * object whatever its status (no layer holds a sign-in answer back). What arrived waits in a buffer the
 * reader takes from on its own thread; while the buffer holds `capacity` bytes, reading from the socket
 * pauses, so an answer costs at most that much memory however fast the peer sends. Redirects are never
 * followed here; the caller decides.
 *
 * The events run on the transfer's thread, in order: `head` once per final answer head, `data` when bytes
 * arrive in a buffer that was announced as read (see acknowledge()), `ended` last, once, unless stopped.
 * Destroying the transfer stops it and waits for its thread, which returns at once.
 */
class CurlTransfer {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Request {
        QUrl url;
        QByteArray method; ///< GET, HEAD, POST or any other verb
        Headers headers;
        QByteArray body;
    };
    struct Head {
        int status = 0;
        QByteArray reason;
        Headers headers;
    };
    struct Events {
        std::function<void()> requestSent;
        std::function<void(const Head&)> head;
        std::function<void()> data;
        std::function<void(qint64 sent, qint64 total)> uploaded;
        /// `code` is libcurl's result (0 for an answer read to its end); `framingRefused` when the answer's
        /// transfer framing alone passed the budget.
        std::function<void(int code, const QString& message, bool framingRefused)> ended;
    };

    /// Starts at once. `capacity` 0 leaves the buffer unbounded; `budget` bounds what framing may take.
    CurlTransfer(Request request, Events events, qint64 capacity, qint64 budget);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    /// Ends the exchange soon, from any thread; no event follows once the thread has seen it.
    void stop();
    /// Moves up to `max` buffered bytes to `into`; returns how many.
    qint64 take(char* into, qint64 max);
    qint64 available() const;
    /// Body bytes received so far (in the buffer or taken).
    qint64 received() const { return m_received; }
    /// Marks the buffer's bytes as announced, so the next arrival raises `data` again.
    void acknowledge();
    void setCapacity(qint64 capacity);
    void setBudget(qint64 budget) { m_budget = budget; }

private:
    friend struct CurlCallbacks; // libcurl's hooks, typed as its header declares them
    void configure();
    void run();
    void transfer();
    void wake();

    Request m_request;
    Events m_events;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorText[256] = {};

    mutable std::mutex m_mutex;
    QByteArray m_buffer;      // guarded by m_mutex
    bool m_announced = false; // guarded by m_mutex
    bool m_paused = false;    // guarded by m_mutex
    bool m_resume = false;    // guarded by m_mutex
    qint64 m_capacity = 0;    // guarded by m_mutex
    std::atomic_bool m_stopped{false};
    std::atomic<qint64> m_budget;
    std::atomic<qint64> m_received{0};

    // Only the transfer's thread touches these.
    Head m_head;
    qint64 m_wireBytes = 0;
    qint64 m_sentBody = 0;
    bool m_headTold = false;
    bool m_headersSent = false;
    bool m_sentReported = false;
    bool m_framingRefused = false;
    qint64 m_lastUpload = -1;

    std::thread m_thread;
};

} // namespace vantrel
