// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlExchange.h"

#include "core/CurlWorker.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>

namespace vantrel {

namespace {

/// What one read from the socket takes; while the reader is behind, libcurl holds at most this much itself.
constexpr qint64 socketReadBytes = 16 * 1024;

QByteArray& trustedForTesting() {
    static QByteArray file;
    return file;
}

TransportFailure unavailable(const QString& what) {
    return {.kind = TransportFailure::Kind::transportUnavailable, .detail = what};
}

} // namespace

/// libcurl's hooks; each runs on the transport thread. None lets an exception into libcurl: a failure ends the
/// transfer instead.
struct CurlCallbacks {
    static size_t write(char* data, size_t size, size_t count, void* self);
    static size_t header(char* data, size_t size, size_t count, void* self);
    static int progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow);
    static int debug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
};

std::shared_ptr<CurlExchange> CurlExchange::start(TransferRequest request, TransferEvents events, qint64 capacity,
                                                  qint64 budget) {
    auto exchange = std::make_shared<CurlExchange>(Private{}, std::move(request), std::move(events), capacity, budget);
    if (exchange->m_proxy.unreadable()) {
        exchange->fail(
            {.kind = TransportFailure::Kind::proxySettingUnreadable,
             .detail = QStringLiteral("unreadable proxy setting in %1").arg(exchange->m_proxy.unreadableVariable),
             .proxySource = exchange->m_proxy.unreadableVariable,
             .proxyProblem = exchange->m_proxy.problem});
        return exchange;
    }
    exchange->m_worker = CurlWorker::shared();
    const QString closing = QStringLiteral("the application is closing");
    if (!exchange->m_worker)
        exchange->fail(unavailable(closing));
    else if (const std::optional<QString>& failure = exchange->m_worker->startFailure())
        exchange->fail(unavailable(*failure));
    else if (!exchange->m_easy)
        exchange->fail(unavailable(QStringLiteral("the system is short of memory")));
    else if (!exchange->m_worker->add(exchange))
        exchange->fail(unavailable(closing));
    return exchange;
}

CurlExchange::CurlExchange(Private, TransferRequest request, TransferEvents events, qint64 capacity, qint64 budget)
    : m_request(std::move(request)), m_proxy(DesktopProxy::forUrl(m_request.url)), m_events(std::move(events)),
      m_capacity(capacity), m_budget(budget) {
    configure();
}

CurlExchange::~CurlExchange() {
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerList);
}

void CurlExchange::setTrustedCertificatesForTesting(const QByteArray& pemFile) { trustedForTesting() = pemFile; }

void CurlExchange::configure() {
    m_easy = curl_easy_init();
    if (!m_easy)
        return;
    curl_easy_setopt(m_easy, CURLOPT_URL, m_request.url.toEncoded().constData());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The desktop's proxy as this layer decided it, no_proxy included: libcurl applies no reading of its own
    // ("" is no proxy, and no host passes a proxy by libcurl's no_proxy rules).
    curl_easy_setopt(m_easy, CURLOPT_PROXY, m_proxy.proxy ? m_proxy.proxy->url.toEncoded().constData() : "");
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, "");
    // A tunnel's own answer is the proxy's, not the service's head.
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "Vantrel/" VANTREL_VERSION);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    if (!trustedForTesting().isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, trustedForTesting().constData());
    // One framing to bound; the services answer HTTP/1.1.
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, long(socketReadBytes));
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // The debug hook counts the bytes on the wire (chunk framing included), reads a proxy's answer to the tunnel
    // request and tells when the request went out; it prints nothing.
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::debug);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGDATA, this);

    for (const auto& [name, value] : std::as_const(m_request.headers))
        m_headerList = curl_slist_append(m_headerList, (name + (value.isEmpty() ? ";" : ": " + value)).constData());
    // The body goes with the request, without a round trip for "100 Continue"; and, as from Qt, no Accept header
    // the request did not ask for.
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    const bool accepts = std::any_of(m_request.headers.begin(), m_request.headers.end(), [](const auto& header) {
        return header.first.compare("Accept", Qt::CaseInsensitive) == 0;
    });
    if (!accepts)
        m_headerList = curl_slist_append(m_headerList, "Accept:");
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);

    if (m_request.method == "HEAD") {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    } else if (m_request.method != "GET" || !m_request.body.isEmpty()) {
        if (m_request.method != "POST")
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_request.method.constData());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_request.body.constData());
    }
}

bool CurlExchange::tunnels() const {
    return m_proxy.proxy && m_request.url.scheme() == QLatin1String("https") &&
           !m_proxy.proxy->url.scheme().startsWith(QLatin1String("socks"));
}

template <class Event, class... Args>
void CurlExchange::tell(const Event& event, Args&&... args) {
    const std::lock_guard lock(m_eventsMutex);
    if (m_detached || m_stopped || !event)
        return;
    try {
        event(std::forward<Args>(args)...);
    } catch (...) {
        // Out of memory while posting: the reply's own time limits end it.
    }
}

void CurlExchange::stop() {
    m_stopped = true;
    if (m_worker)
        m_worker->poke(shared_from_this());
}

void CurlExchange::close() {
    {
        const std::lock_guard lock(m_eventsMutex);
        m_detached = true;
    }
    stop();
}

void CurlExchange::fail(const TransportFailure& failure) {
    tell(m_events.ended, std::optional<TransportFailure>(failure), false);
}

void CurlExchange::end(int code) {
    if (m_framingRefused)
        return tell(m_events.ended, std::optional<TransportFailure>(), true);
    if (m_protocolChanged)
        return fail(failure(TransportFailure::Kind::protocolChanged, code));
    if (code == CURLE_OK)
        return tell(m_events.ended, std::optional<TransportFailure>(), false);
    if (m_proxy.proxy) {
        if (const std::optional<TransportFailure> failed = proxyFailure(code))
            return fail(*failed);
    }
    fail(failure(TransportFailure::Kind::serviceFailed, unreadableAsSuch(code)));
}

TransportFailure CurlExchange::failure(TransportFailure::Kind kind, int code) const {
    TransportFailure failure{.kind = kind, .code = code, .requestSent = m_headersSent};
    failure.detail =
        m_errorText[0] != '\0' ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    if (m_proxy.proxy) {
        failure.proxyAddress = m_proxy.proxy->shownAddress();
        failure.proxySource = m_proxy.proxy->variable;
    }
    return failure;
}

int CurlExchange::unreadableAsSuch(int code) const {
    // libcurl reports framing it cannot parse (a malformed chunk size) as a failed receive; only a receive the
    // system failed leaves an error number.
    long systemError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &systemError);
    return code == CURLE_RECV_ERROR && systemError == 0 ? int(CURLE_WEIRD_SERVER_REPLY) : code;
}

std::optional<TransportFailure> CurlExchange::proxyFailure(int code) const {
    using Kind = TransportFailure::Kind;
    if (code == CURLE_COULDNT_RESOLVE_PROXY)
        return failure(Kind::proxyNotFound, code);
    if (m_connectStatus == 407)
        return failure(Kind::proxyAsksForSignIn, code);
    if (m_connectStatus >= 300) {
        TransportFailure refused = failure(Kind::proxyRefused, code);
        refused.proxyStatus = m_connectStatus;
        return refused;
    }
    if (code == CURLE_COULDNT_CONNECT)
        return failure(Kind::proxyRefused, code);
    // A kept connection's tunnel and secure connection were made by an earlier exchange, which they served.
    long connects = 0;
    curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &connects);
    if (connects == 0)
        return std::nullopt;
    // What never became an answer before the tunnel opened (or, without a tunnel, before any head) is the proxy's:
    // it speaks HTTP whatever the service behind it does.
    const bool beforeAnswer = tunnels() ? m_connectStatus == 0 : m_head.status == 0 && !m_headTold;
    if (beforeAnswer) {
        const bool spoke = m_connectBytes > 0 || code == CURLE_WEIRD_SERVER_REPLY;
        return failure(spoke ? Kind::proxyNotHttp : Kind::proxyClosed, code);
    }
    // The tunnel opened, but no secure connection to the service came through it.
    curl_off_t secured = 0;
    curl_easy_getinfo(m_easy, CURLINFO_APPCONNECT_TIME_T, &secured);
    if (tunnels() && secured == 0)
        return failure(Kind::proxyTunnelUnverified, code);
    return std::nullopt;
}

void CurlExchange::readConnectAnswer(const char* data, size_t size) {
    // The proxy's answer to the tunnel request comes first, before anything of the service.
    m_connectBytes += qint64(size);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.startsWith("HTTP/")) {
        m_connectStatus = line.split(' ').value(1).toInt();
    } else if (line.isEmpty() && m_connectStatus >= 200) {
        m_connectHeadDone = true;
        // A refusal's body is never read (an endless one would run until a time limit): the exchange ends now.
        if (m_connectStatus >= 300) {
            m_tunnelRefused = true;
            if (m_worker)
                m_worker->poke(shared_from_this());
        }
    }
}

bool CurlExchange::takeResume() {
    const std::lock_guard lock(m_mutex);
    const bool resume = std::exchange(m_resume, false);
    if (resume)
        m_paused = false;
    return resume;
}

qint64 CurlExchange::take(char* into, qint64 max) {
    bool resume = false;
    qint64 taken = 0;
    {
        const std::lock_guard lock(m_mutex);
        taken = std::min<qint64>(max, m_buffer.size());
        std::memcpy(into, m_buffer.constData(), size_t(taken));
        m_buffer.remove(0, taken);
        resume = m_paused && !m_resume && (m_capacity == 0 || m_buffer.size() < m_capacity);
        m_resume = m_resume || resume;
    }
    // Only the transport thread may unpause the transfer.
    if (resume && m_worker)
        m_worker->poke(shared_from_this());
    return taken;
}

qint64 CurlExchange::available() const {
    const std::lock_guard lock(m_mutex);
    return m_buffer.size();
}

void CurlExchange::acknowledge() {
    const std::lock_guard lock(m_mutex);
    m_announced = false;
}

void CurlExchange::setCapacity(qint64 capacity) {
    const std::lock_guard lock(m_mutex);
    m_capacity = capacity;
}

size_t CurlCallbacks::write(char* data, size_t size, size_t count, void* self) {
    auto* exchange = static_cast<CurlExchange*>(self);
    const size_t bytes = size * count;
    if (exchange->m_stopped)
        return 0; // not all taken: libcurl ends the transfer
    bool announce = false;
    try {
        const std::lock_guard lock(exchange->m_mutex);
        if (exchange->m_capacity > 0 && exchange->m_buffer.size() >= exchange->m_capacity) {
            exchange->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        exchange->m_buffer.append(data, qsizetype(bytes));
        exchange->m_received += qint64(bytes);
        announce = !std::exchange(exchange->m_announced, true);
    } catch (...) {
        return 0;
    }
    if (announce)
        exchange->tell(exchange->m_events.data);
    return bytes;
}

size_t CurlCallbacks::header(char* data, size_t size, size_t count, void* self) {
    auto* exchange = static_cast<CurlExchange*>(self);
    const size_t bytes = size * count;
    if (exchange->m_stopped)
        return 0;
    try {
        const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
        TransferHead& head = exchange->m_head;
        if (line.startsWith("HTTP/")) {
            // A new answer head: an interim one (100 Continue) is dropped when its successor begins.
            head = {};
            exchange->m_headTold = false;
            const QList<QByteArray> parts = line.split(' ');
            head.status = parts.value(1).toInt();
            head.reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
            // No request asks for another protocol, so whatever follows a switch to one is not HTTP to read.
            if (head.status == 101) {
                exchange->m_protocolChanged = true;
                return 0;
            }
        } else if (line.isEmpty()) {
            // The head ends; trailers after a chunked body end the same way, but their answer was already told.
            if (head.status >= 200 && !std::exchange(exchange->m_headTold, true))
                exchange->tell(exchange->m_events.head, head);
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0 && !exchange->m_headTold) {
            head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    } catch (...) {
        return 0;
    }
    return bytes;
}

int CurlCallbacks::progress(void* self, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
    auto* exchange = static_cast<CurlExchange*>(self);
    if (exchange->m_stopped || exchange->m_framingRefused || exchange->m_tunnelRefused)
        return 1; // aborts the transfer
    if (upTotal > 0 && qint64(upNow) != exchange->m_lastUpload) {
        exchange->m_lastUpload = qint64(upNow);
        exchange->tell(exchange->m_events.uploaded, qint64(upNow), qint64(upTotal));
    }
    return 0;
}

int CurlCallbacks::debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* exchange = static_cast<CurlExchange*>(self);
    // Before a tunnel opens, what goes out and comes in is the proxy's exchange, not the service's.
    const bool atProxy = exchange->tunnels() && !exchange->m_connectHeadDone;
    switch (type) {
    case CURLINFO_HEADER_IN:
        if (atProxy) {
            try {
                exchange->readConnectAnswer(data, size);
            } catch (...) {
                return 0;
            }
        }
        break;
    case CURLINFO_HEADER_OUT:
        exchange->m_headersSent = exchange->m_headersSent || !atProxy;
        break;
    case CURLINFO_DATA_OUT:
        exchange->m_sentBody += qint64(size);
        break;
    case CURLINFO_DATA_IN:
        // What came on the wire beyond the body is framing (chunk sizes, extensions); libcurl reads it without
        // limit, so its share is held to the budget here. One socket read may still wait in libcurl unwritten.
        exchange->m_wireBytes += qint64(size);
        if (exchange->m_wireBytes - exchange->m_received - socketReadBytes > exchange->m_budget)
            exchange->m_framingRefused = true;
        break;
    default:
        break;
    }
    if (exchange->m_headersSent && exchange->m_sentBody >= exchange->m_request.body.size() &&
        !std::exchange(exchange->m_sentReported, true))
        exchange->tell(exchange->m_events.requestSent);
    return 0;
}

} // namespace vantrel
