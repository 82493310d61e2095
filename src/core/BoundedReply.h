// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace vantrel {

/**
 * Keeps one network answer bounded in bytes and time, whatever the peer sends. Attached to a reply right
 * after it was sent (GET or POST, read as a stream or whole), it drains Qt's buffer as data arrives and aborts
 * the reply when the answer passes its byte budget (or declares a length past it), when no data came for the
 * inactivity time, when the total deadline has passed, or when the peer redirects where the request may not
 * go. The reason is kept, so the finished handler reports it rather than Qt's "operation canceled". An error
 * answer (HTTP 400 or above) is cut after its first `maxErrorBytes` bytes, which is what a message can show:
 * the reply then ends aborted, its status kept, and that cut is no refusal.
 *
 * Sent through a BoundedNetwork, the reply keeps to the read buffer this sets (about 256 KiB wait unread at
 * most), a 401 or 407 answer is bounded like any other, and an answer whose transfer framing alone passes the
 * budget is refused as too large. Through Qt's own HTTP layer, which keeps a 401 or 407 to itself until its
 * body ends and reads in bursts past the buffer size, only the time limits bound such an answer.
 *
 * Lives on the reply's thread, as the reply's child.
 */
class BoundedReply : public QObject {
    Q_OBJECT

public:
    /// Which redirects Qt may follow; any other redirect is refused.
    enum class Redirects {
        none,    ///< the request is bound to its origin: see bindToOrigin()
        anyHttps ///< to any https address or loopback http, never from https to http (for requests that carry
                 ///< nothing private)
    };

    struct Limits {
        /// The budget; the largest qint64 leaves it unbounded. A successful answer's declared length, when
        /// smaller, narrows it.
        qint64 maxBytes = 1 << 20;
        /// For the whole answer; none for one that may take as long as it keeps coming (a large file).
        std::optional<std::chrono::milliseconds> deadline = std::chrono::minutes(5);
        /// Without data; none when zero.
        std::chrono::milliseconds inactivity = std::chrono::minutes(1);
        qint64 maxErrorBytes = 4096;
        Redirects redirects = Redirects::none;
        /// With an inactivity time: the answer must bring at least this many bytes a second in each such
        /// period, or it is refused as inactive (a peer that drips a byte now and then); 0 asks only for data.
        qint64 minimumBytesPerSecond = 0;
    };

    struct Refusal {
        enum class Kind { tooLarge, deadline, inactivity, redirected };
        Kind kind;
        QString detail; ///< technical, for a log; never holds the answer's bytes

        /// One sentence for the clinician that begins with `service` ("The research service").
        QString message(const QString& service) const;
    };

    /// Makes `request` go to its own address only: Qt follows no redirect, and a redirect answer is refused.
    /// Every request that carries a credential, a sign-in code or patient text is sent this way. Asks for
    /// the answer uncompressed too.
    static void bindToOrigin(QNetworkRequest& request);
    /// Asks for the answer without content encoding, so the budget counts what the peer sends and no small
    /// compressed answer unpacks into a large one inside Qt (which also lost an answer's last byte that way).
    static void askUncompressed(QNetworkRequest& request);
    /// https, or http to this machine (local test servers).
    static bool isAllowedUrl(const QUrl& url);
    /// Whether an open request (`Redirects::anyHttps`) may go on from `from` to `to`: to an allowed address,
    /// and never from https down to http, even to this machine.
    static bool mayRedirect(const QUrl& from, const QUrl& to);

    /// Starts bounding `reply`, which must not have been read yet; owned by the reply.
    static BoundedReply* attach(QNetworkReply* reply, const Limits& limits);

    /// Takes the bytes that arrived since the last call, counted against the budget; nothing once refused.
    QByteArray read();
    /// Why this reply was aborted; none when it ended on its own or someone else aborted it.
    const std::optional<Refusal>& refusal() const { return m_refusal; }
    /// The most bytes this answer may have now: `maxBytes`, narrowed by a declared length or an error status.
    qint64 budget() const { return m_budget; }

private:
    BoundedReply(QNetworkReply* reply, const Limits& limits);
    void drain();
    void checkStatus();
    void checkRedirect(const QUrl& target);
    void refuse(Refusal::Kind kind, const QString& detail);
    void setBudget(qint64 budget);
    void checkRate();

    QNetworkReply* m_reply;
    Limits m_limits;
    qint64 m_budget;
    qint64 m_received = 0;
    bool m_cutsErrorAnswer = false; ///< an error answer with a smaller budget: cut there, not refused
    QByteArray m_pending;
    std::optional<Refusal> m_refusal;
    QTimer* m_idle = nullptr;
    qint64 m_arrived = 0;         ///< bytes the reply reported as received
    qint64 m_arrivedAtPeriod = 0; ///< m_arrived when the current inactivity period began
    QUrl m_address; ///< where the request is now: Qt already names a redirect's target as the reply's address
};

} // namespace vantrel
