// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantrel {

class CurlExchange;
class CurlWorker;

/**
 * One HTTP/1.1 exchange run by libcurl on the process's one transport thread (CurlWorker), which hands every
 * byte of the answer to this object whatever its status (no layer holds a sign-in answer back). What arrived
 * waits in a buffer the reader takes from on its own thread; while the buffer holds `capacity` bytes, reading
 * from the socket pauses, so an answer costs at most that much memory however fast the peer sends. Redirects
 * are never followed here; the caller decides.
 *
 * The events run on the transport thread, in order: `head` once per final answer head, `data` when bytes
 * arrive in a buffer that was announced as read (see acknowledge()), `ended` last, once, unless stopped. An
 * exchange past the number that may run at once, or one the transport cannot take, ends at once with
 * `ended(refusedCode, sentence)`, on the thread that made it. Destroying the transfer stops it without waiting
 * for the network: no event runs once the destructor has returned.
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
        /// `code` is libcurl's result (0 for an answer read to its end), or one of the codes below; `message` is
        /// for the clinician where this layer knows the cause (a proxy, a refusal), else libcurl's own text;
        /// `framingRefused` when the answer's transfer framing alone passed the budget.
        std::function<void(int code, const QString& message, bool framingRefused)> ended;
    };
    /// The exchange was not started: too many were running, or the transport could not start.
    static constexpr int refusedCode = -1;
    /// The peer switched to another protocol that was never asked for.
    static constexpr int protocolChangeCode = -2;
    /// A proxy from the environment failed the exchange; the message names it by host and port.
    static constexpr int proxyFailedCode = -3;

    /// Starts at once. `capacity` 0 leaves the buffer unbounded; `budget` bounds what framing may take.
    CurlTransfer(Request request, Events events, qint64 capacity, qint64 budget);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    /// Ends the exchange soon, from any thread; no event follows once the transport thread has seen it.
    void stop();
    /// Moves up to `max` buffered bytes to `into`; returns how many.
    qint64 take(char* into, qint64 max);
    qint64 available() const;
    /// Body bytes received so far (in the buffer or taken).
    qint64 received() const;
    /// Marks the buffer's bytes as announced, so the next arrival raises `data` again.
    void acknowledge();
    void setCapacity(qint64 capacity);
    void setBudget(qint64 budget);

private:
    std::shared_ptr<CurlWorker> m_worker; // first: it readies libcurl for the exchange
    std::shared_ptr<CurlExchange> m_exchange;
};

} // namespace vantrel
