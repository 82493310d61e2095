// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedReply.h"

#include "core/CurlReply.h"
#include "core/LoopbackHost.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vantrel {

namespace {

/// What Qt may hold for us between two reads; the answer itself is bounded by the budget.
constexpr qint64 readBufferBytes = 256 * 1024;

/// The declared length of an answer whose bytes arrive as they are sent (not unpacked from a compression).
std::optional<qint64> declaredLength(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    bool known = false;
    const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (!known || length < 0 || !(encoding.isEmpty() || encoding == "identity"))
        return std::nullopt;
    return length;
}

} // namespace

QString BoundedReply::Refusal::message(const QString& service) const {
    switch (kind) {
    case Kind::tooLarge:
        return QStringLiteral("%1 sent a larger answer than expected, so it was not read.").arg(service);
    case Kind::deadline:
        return QStringLiteral("%1 took too long to answer, so the request was stopped.").arg(service);
    case Kind::inactivity:
        return QStringLiteral("%1 did not answer in time.").arg(service);
    case Kind::redirected:
        return QStringLiteral("%1 answered with a redirect to another address; nothing was sent there.").arg(service);
    }
    return {};
}

void BoundedReply::bindToOrigin(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    askUncompressed(request);
}

void BoundedReply::askUncompressed(QNetworkRequest& request) { request.setRawHeader("Accept-Encoding", "identity"); }

bool BoundedReply::isAllowedUrl(const QUrl& url) {
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

bool BoundedReply::mayRedirect(const QUrl& from, const QUrl& to) {
    const bool downgrades = from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https");
    return isAllowedUrl(to) && !downgrades;
}

BoundedReply* BoundedReply::attach(QNetworkReply* reply, const Limits& limits) {
    return new BoundedReply(reply, limits);
}

BoundedReply::BoundedReply(QNetworkReply* reply, const Limits& limits)
    : QObject(reply), m_reply(reply), m_limits(limits), m_budget(0), m_address(reply->url()) {
    reply->setReadBufferSize(std::clamp<qint64>(limits.maxBytes, 0, readBufferBytes - 1) + 1);
    setBudget(limits.maxBytes);
    if (auto* curl = qobject_cast<CurlReply*>(reply)) {
        connect(curl, &CurlReply::framingPastBudget, this, [this] {
            refuse(Refusal::Kind::tooLarge, QStringLiteral("the answer's framing passes %1 bytes").arg(m_budget));
        });
    }
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::checkStatus);
    connect(reply, &QNetworkReply::redirected, this, &BoundedReply::checkRedirect);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::drain);

    QTimer* deadline = nullptr;
    if (limits.deadline) {
        deadline = new QTimer(this);
        deadline->setSingleShot(true);
        // Not early: the message names the deadline as passed.
        deadline->setTimerType(Qt::PreciseTimer);
        connect(deadline, &QTimer::timeout, this, [this] {
            refuse(Refusal::Kind::deadline,
                   QStringLiteral("no complete answer within %1 ms").arg(m_limits.deadline->count()));
        });
        deadline->start(std::max(*limits.deadline, std::chrono::milliseconds(0)));
    }

    if (limits.inactivity > std::chrono::milliseconds(0)) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        if (limits.minimumBytesPerSecond > 0) {
            connect(m_idle, &QTimer::timeout, this, &BoundedReply::checkRate);
            connect(reply, &QNetworkReply::downloadProgress, this,
                    [this](qint64 received) { m_arrived = std::max(m_arrived, received); });
        } else {
            connect(m_idle, &QTimer::timeout, this, [this] {
                refuse(Refusal::Kind::inactivity, QStringLiteral("no data for %1 ms").arg(m_limits.inactivity.count()));
            });
            const auto restart = [this] { m_idle->start(m_limits.inactivity); };
            connect(reply, &QNetworkReply::downloadProgress, m_idle, restart);
            connect(reply, &QNetworkReply::uploadProgress, m_idle, restart);
        }
        m_idle->start(m_limits.inactivity);
    }
    // The timers stop with the answer, so a reply kept after it ended is never refused late.
    connect(reply, &QNetworkReply::finished, this, [this, deadline] {
        if (deadline)
            deadline->stop();
        if (m_idle)
            m_idle->stop();
    });
}

QByteArray BoundedReply::read() {
    drain();
    return std::exchange(m_pending, {});
}

void BoundedReply::drain() {
    while (!m_refusal && m_reply->isOpen() && m_reply->bytesAvailable() > 0) {
        // One byte past the budget tells an answer that exactly fits from one that does not (written so that an
        // unbounded budget does not overflow).
        const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable() - 1, m_budget - m_received) + 1);
        if (chunk.isEmpty())
            return;
        m_received += chunk.size();
        if (m_received <= m_budget) {
            m_pending.append(chunk);
            continue;
        }
        if (m_cutsErrorAnswer) {
            // An error answer: its first part is all a message shows, so the rest is not waited for.
            m_pending.append(chunk.first(chunk.size() - (m_received - m_budget)));
            m_reply->abort();
            return;
        }
        m_pending.clear();
        refuse(Refusal::Kind::tooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_budget));
    }
}

void BoundedReply::checkRate() {
    // Whole periods, so a burst of data now and then does not carry a peer that otherwise drips.
    const qint64 floor = m_limits.minimumBytesPerSecond * m_limits.inactivity.count() / 1000;
    const qint64 arrived = m_arrived - m_arrivedAtPeriod;
    if (arrived == 0)
        return refuse(Refusal::Kind::inactivity, QStringLiteral("no data for %1 ms").arg(m_limits.inactivity.count()));
    if (arrived < floor)
        return refuse(Refusal::Kind::inactivity,
                      QStringLiteral("fewer than %1 bytes in %2 ms").arg(floor).arg(m_limits.inactivity.count()));
    m_arrivedAtPeriod = m_arrived;
    m_idle->start(m_limits.inactivity);
}

void BoundedReply::setBudget(qint64 budget) {
    m_budget = budget;
    if (auto* curl = qobject_cast<CurlReply*>(m_reply))
        curl->setBudget(budget);
}

void BoundedReply::checkStatus() {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Under the manual policy Qt hands a redirect over as the answer; following it is never ours to do.
    if (m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() && status >= 300 && status < 400)
        return refuse(Refusal::Kind::redirected, QStringLiteral("refusing a redirect (HTTP %1)").arg(status));
    if (status >= 400) {
        m_cutsErrorAnswer = m_limits.maxErrorBytes < m_limits.maxBytes;
        setBudget(std::min(m_limits.maxBytes, m_limits.maxErrorBytes));
        return;
    }
    const std::optional<qint64> declared = declaredLength(*m_reply);
    if (status < 200 || status > 299 || !declared)
        return;
    // An answer that announces more than fits is refused before its first byte, however slowly it comes.
    if (*declared > m_budget)
        return refuse(Refusal::Kind::tooLarge,
                      QStringLiteral("the answer declares %1 bytes, more than %2").arg(*declared).arg(m_budget));
    setBudget(*declared);
}

void BoundedReply::checkRedirect(const QUrl& target) {
    if (m_limits.redirects == Redirects::anyHttps && mayRedirect(m_address, target)) {
        m_address = target;
        Q_EMIT m_reply->redirectAllowed();
        return;
    }
    refuse(Refusal::Kind::redirected, QStringLiteral("refusing a redirect to %1").arg(target.toString()));
}

void BoundedReply::refuse(Refusal::Kind kind, const QString& detail) {
    if (m_refusal || m_reply->isFinished())
        return;
    m_refusal = Refusal{kind, detail};
    m_pending.clear();
    m_reply->abort();
}

} // namespace vantrel
