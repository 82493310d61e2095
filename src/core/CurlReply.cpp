// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlReply.h"

#include "core/CurlExchange.h"

#include <QTimer>

#include <curl/curl.h>
#include <limits>

namespace vantrel {

namespace {

// Runs a Qt network request through CurlExchange and presents the outcome as an ordinary
// QNetworkReply. The constructor queues start(), which builds a transfer whose callbacks are
// posted back to this reply's thread, where receiveHead(), receiveData() and end() turn them into
// attributes, signals and errors. A redirect loops through redirect() and follow() back into
// start() with a new transfer, while m_outgoing, m_method and m_body carry what the next hop
// sends. Failures go through fail(), and every ending goes through finish(). The finished flag and
// m_generation decide whether a posted event still counts.
QByteArray verb(QNetworkAccessManager::Operation operation, const QNetworkRequest& request) {
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return QByteArrayLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QByteArrayLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QByteArrayLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QByteArrayLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QByteArrayLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    // A custom verb comes from the request's attribute; if that is unset, the result is an empty
    // array.
    return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
}

/// The error Qt's own HTTP reply gives an answer of `status`.
QNetworkReply::NetworkError statusError(int status) {
    switch (status) {
    case 400:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        // end() asks only for statuses from 400 up, so an unlisted 422 becomes UnknownContentError
        // and an unlisted 502 becomes UnknownServerError.
        return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

/// The error Qt's own HTTP reply gives the same failure of the connection.
QNetworkReply::NetworkError transferError(int code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QNetworkReply::ProtocolUnknownError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_OUT_OF_MEMORY: // how libcurl refuses a header line past its limit
        return QNetworkReply::ProtocolFailure;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Only serviceFailed carries a libcurl code to translate; the other kinds already name their
// cause. The switch has no default, so a compiler can warn when a new kind is added, and the last
// return covers values outside the enum.
QNetworkReply::NetworkError failureError(const TransportFailure& failure) {
    using Kind = TransportFailure::Kind;
    switch (failure.kind) {
    case Kind::transportUnavailable:
        return QNetworkReply::UnknownNetworkError;
    case Kind::serviceFailed:
        return transferError(failure.code);
    case Kind::protocolChanged:
        return QNetworkReply::ProtocolFailure;
    case Kind::proxySettingUnreadable:
    case Kind::proxyNotHttp:
        return QNetworkReply::UnknownProxyError;
    case Kind::proxyNotFound:
        return QNetworkReply::ProxyNotFoundError;
    case Kind::proxyRefused:
        return QNetworkReply::ProxyConnectionRefusedError;
    case Kind::proxyAsksForSignIn:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case Kind::proxyClosed:
        return QNetworkReply::ProxyConnectionClosedError;
    case Kind::proxyTunnelUnverified:
        return QNetworkReply::SslHandshakeFailedError;
    }
    return QNetworkReply::UnknownNetworkError;
}

// Other 3xx answers, such as 304, are handed to the reader as they are.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// The budget starts at the largest qint64, so framing is in effect unbounded until setBudget() is
// called.
CurlReply::CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                     QObject* parent)
    : QNetworkReply(parent), m_method(verb(operation, request)), m_body(std::move(body)), m_outgoing(request),
      m_budget(std::numeric_limits<qint64>::max()) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered keeps QIODevice from holding a second copy: reads go to readData(), and the
    // transfer's buffer is the one that fills and pauses.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(this, &QNetworkReply::redirectAllowed, this, [this] {
        // The exchange empties m_verifying before follow() runs, so a second redirectAllowed() for
        // the same redirect does nothing.
        if (m_verifying.isValid())
            follow(m_verifyingStatus, std::exchange(m_verifying, {}));
    });
    if (request.transferTimeout() > 0) {
        // Qt's transfer time-out: no bytes either way for that long aborts the reply.
        m_silence = new QTimer(this);
        m_silence->setSingleShot(true);
        m_silence->setInterval(request.transferTimeout());
        connect(m_silence, &QTimer::timeout, this, &CurlReply::abort);
        const auto restart = [this] { m_silence->start(); };
        connect(this, &QNetworkReply::downloadProgress, m_silence, restart);
        connect(this, &QNetworkReply::uploadProgress, m_silence, restart);
        // The clock runs from construction, so time spent connecting counts as silence too.
        restart();
    }
    QMetaObject::invokeMethod(this, &CurlReply::start, Qt::QueuedConnection);
}

CurlReply::~CurlReply() { closeExchange(); }

// Returns a reference, so the empty case needs a static object that outlives the call; otherwise
// the reference is valid as long as the reply is.
const std::optional<TransportFailure>& CurlReply::transportFailure(const QNetworkReply& reply) {
    static const std::optional<TransportFailure> none;
    const auto* curl = qobject_cast<const CurlReply*>(&reply);
    return curl ? curl->transportFailure() : none;
}

// The member is cleared before close() runs, and calling this with no transfer is harmless.
void CurlReply::closeExchange() {
    if (m_transfer)
        std::exchange(m_transfer, nullptr)->close();
}

void CurlReply::start() {
    // abort() may have finished the reply while this call was still queued.
    if (isFinished())
        return;
    // The body is copied, not moved, because a 307 or 308 has to send it again.
    TransferRequest request{url(), m_method, {}, m_body};
    for (const QByteArray& name : m_outgoing.rawHeaderList())
        request.headers.append({name, m_outgoing.rawHeader(name)});
    // Each event names its transfer, so one left over from a redirect's transfer is dropped.
    const int generation = ++m_generation;
    // Wraps a callback from the transport thread into a queued call on the reply's thread. Queued
    // calls to one object arrive in the order they were posted, so the head is handled before the
    // data and the end.
    const auto post = [this, generation](auto call) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, call = std::move(call)] {
                // Checked on delivery, not on posting: after a redirect raises the generation from
                // 1 to 2, a waiting event marked 1 is dropped, as is one that an abort overtook.
                if (generation == m_generation && !isFinished())
                    call();
            },
            Qt::QueuedConnection);
    };
    TransferEvents events;
    events.requestSent = [this, post] {
        post([this] {
            // Not reset by a redirect, so it tells whether any hop's request went out.
            m_requestSent = true;
            Q_EMIT requestSent();
        });
    };
    events.head = [this, post](const TransferHead& head) { post([this, head] { receiveHead(head); }); };
    events.data = [this, post] { post([this] { receiveData(); }); };
    events.uploaded = [this, post](qint64 sent, qint64 total) {
        post([this, sent, total] { Q_EMIT uploadProgress(sent, total); });
    };
    events.ended = [this, post](const std::optional<TransportFailure>& failure, bool framingRefused) {
        post([this, failure, framingRefused] { end(failure, framingRefused); });
    };
    closeExchange(); // a redirect's exchange ends before the next begins
    // Limits set before this point are passed here; later changes reach the running transfer
    // through the setters.
    m_transfer = CurlExchange::start(std::move(request), std::move(events), readBufferSize(), m_budget);
}

void CurlReply::receiveHead(const TransferHead& head) {
    const auto location = std::find_if(head.headers.begin(), head.headers.end(), [](const auto& header) {
        return header.first.compare("Location", Qt::CaseInsensitive) == 0;
    });
    // A redirect status without a Location header is treated as a final answer.
    if (isRedirect(head.status) && location != head.headers.end()) {
        const auto policy =
            request()
                .attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy)
                .value<QNetworkRequest::RedirectPolicy>();
        if (policy != QNetworkRequest::ManualRedirectPolicy)
            return redirect(head.status, url().resolved(QUrl::fromEncoded(location->second)), policy);
        // Under the manual policy the target is stored as sent, so it may be relative.
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location->second));
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reason);
    for (const auto& [name, value] : head.headers) {
        const QByteArray earlier = rawHeader(name);
        // Repeated headers are joined in order: values "a" and "b" become "a, b".
        setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    }
    Q_EMIT metaDataChanged();
}

void CurlReply::redirect(int status, const QUrl& target, QNetworkRequest::RedirectPolicy policy) {
    // The redirect's own body is not read.
    m_transfer->stop();
    // The count is raised first, so with a maximum of 2 the third redirect fails.
    if (++m_redirects > request().maximumRedirectsAllowed())
        return fail(TooManyRedirectsError, QStringLiteral("Too many redirects"));
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return fail(ProtocolUnknownError, QStringLiteral("Redirect to an unsupported scheme"));
    const bool downgrades = url().scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    if ((policy == QNetworkRequest::NoLessSafeRedirectPolicy && downgrades) ||
        (policy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin(url(), target)))
        return fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
    if (policy == QNetworkRequest::UserVerifiedRedirectPolicy) {
        // Stored before the signal, because a slot may emit redirectAllowed() from inside it. The
        // silence timer keeps running while the reply waits.
        m_verifying = target;
        m_verifyingStatus = status;
        Q_EMIT redirected(target);
        return;
    }
    Q_EMIT redirected(target);
    // A slot on redirected() may have aborted the reply.
    if (!isFinished())
        follow(status, target);
}

void CurlReply::follow(int status, const QUrl& target) {
    // redirectAllowed() can come after an abort or a time-out.
    if (isFinished())
        return;
    // Must run before setUrl(), since url() is still the hop being left. A null value removes the
    // header, and it stays removed on later hops, even back to the first origin.
    if (!sameOrigin(url(), target)) {
        for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie"})
            m_outgoing.setRawHeader(name, QByteArray());
    }
    // A 303 turns everything but HEAD into GET, while 301 and 302 do so only for POST: a PUT
    // answered with 302 stays a PUT with its body. 307 and 308 change nothing.
    if (status == 303 || ((status == 301 || status == 302) && m_method == "POST")) {
        m_method = m_method == "HEAD" ? m_method : QByteArrayLiteral("GET");
        m_body.clear();
        m_outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    setUrl(target);
    start();
}

void CurlReply::receiveData() {
    // Acknowledged before the buffer is looked at, so bytes arriving from here on raise a new
    // event.
    m_transfer->acknowledge();
    reportDownload();
    // The reader may already have taken the bytes this event announced.
    if (m_transfer->available() > 0)
        Q_EMIT readyRead();
}

// A missing or unreadable Content-Length gives a total of -1: 300 bytes of a declared 1200 report
// as (300, 1200), otherwise as (300, -1).
void CurlReply::reportDownload() {
    bool declared = false;
    const qint64 total = rawHeader("Content-Length").toLongLong(&declared);
    Q_EMIT downloadProgress(m_transfer->received(), declared ? total : -1);
}

void CurlReply::end(const std::optional<TransportFailure>& failure, bool framingRefused) {
    if (framingRefused) {
        Q_EMIT framingPastBudget();
        // A slot on framingPastBudget() may have aborted, and the reply must not end twice.
        if (!isFinished())
            fail(ProtocolFailure, QStringLiteral("The answer's framing passes %1 bytes").arg(m_budget));
        return;
    }
    if (failure) {
        // Set before fail() emits, so slots on errorOccurred() can already read it. A request sent
        // on an earlier hop counts as sent.
        m_failure = failure;
        m_failure->requestSent = m_failure->requestSent || m_requestSent;
        return fail(failureError(*failure), failure->detail);
    }
    const int status = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error status is still an answer: m_failure stays empty and the body remains readable.
    if (status >= 400) {
        setError(statusError(status),
                 QStringLiteral("Error transferring %1 - server replied: %2")
                     .arg(url().toString(),
                          QString::fromLatin1(attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())));
        Q_EMIT errorOccurred(error());
    }
    // As Qt does at the end: a length that was not declared is the length received.
    Q_EMIT downloadProgress(m_transfer->received(), m_transfer->received());
    finish();
}

void CurlReply::fail(NetworkError error, const QString& message) {
    setError(error, message);
    Q_EMIT errorOccurred(error);
    finish();
}

void CurlReply::finish() {
    if (m_silence)
        m_silence->stop();
    // Set before the signal, so slots see a finished reply and posted events are dropped from here
    // on.
    setFinished(true);
    Q_EMIT finished();
}

// Also the silence timer's target, so a time-out ends as OperationCanceledError. m_transfer is
// still null if start() has not run.
void CurlReply::abort() {
    if (isFinished())
        return;
    if (m_transfer)
        m_transfer->stop();
    // Closing first makes bytesAvailable() leave out the transfer's unread bytes by the time the
    // signals go out.
    close();
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 CurlReply::bytesAvailable() const {
    return QNetworkReply::bytesAvailable() + (m_transfer && isOpen() ? m_transfer->available() : 0);
}

qint64 CurlReply::readData(char* data, qint64 maxSize) {
    const qint64 taken = m_transfer ? m_transfer->take(data, maxSize) : 0;
    // 0 means nothing for now, -1 the end. The transfer outlives finish(), so leftover bytes are
    // read before -1 appears.
    return taken == 0 && isFinished() ? -1 : taken;
}

void CurlReply::setReadBufferSize(qint64 size) {
    // The base class keeps the size, which start() reads for this and later hops.
    QNetworkReply::setReadBufferSize(size);
    if (m_transfer)
        m_transfer->setCapacity(size);
}

void CurlReply::setBudget(qint64 budget) {
    // Kept here for later hops and for the message in end().
    m_budget = budget;
    if (m_transfer)
        m_transfer->setBudget(budget);
}

} // namespace vantrel
