// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurlTransfer.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>

namespace vantrel {

namespace {

/// What one read from the socket takes; while the reader is behind, libcurl holds at most this much itself.
constexpr qint64 socketReadBytes = 16 * 1024;
/// How long the thread sleeps at most between two looks at its transfer (a stop wakes it at once).
constexpr int pollMs = 1000;

void initialiseOnce() {
    // Before the first handle, once per process, while no other thread uses libcurl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

} // namespace

CurlTransfer::CurlTransfer(Request request, Events events, qint64 capacity, qint64 budget)
    : m_request(std::move(request)), m_events(std::move(events)), m_capacity(capacity), m_budget(budget) {
    initialiseOnce();
    configure();
    m_thread = std::thread(&CurlTransfer::run, this);
}

CurlTransfer::~CurlTransfer() {
    stop();
    m_thread.join();
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headerList);
}

/// libcurl's hooks; each runs on the transfer's thread.
struct CurlCallbacks {
    static size_t write(char* data, size_t size, size_t count, void* self);
    static size_t header(char* data, size_t size, size_t count, void* self);
    static int progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow);
    static int debug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
};

void CurlTransfer::configure() {
    m_easy = curl_easy_init();
    curl_easy_setopt(m_easy, CURLOPT_URL, m_request.url.toEncoded().constData());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Like Qt's default: no proxy from the environment.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // The connection closes with its transfer (each transfer has its own), so a stopped answer is not read on.
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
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
    // The debug hook counts the bytes on the wire (chunk framing included) and tells when the request went out;
    // it prints nothing.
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
    m_multi = curl_multi_init();
    curl_multi_add_handle(m_multi, m_easy);
}

void CurlTransfer::run() {
    transfer();
    curl_multi_remove_handle(m_multi, m_easy);
}

void CurlTransfer::transfer() {
    int running = 1;
    while (!m_stopped && !m_framingRefused) {
        curl_multi_perform(m_multi, &running);
        if (!running || m_stopped || m_framingRefused)
            break;
        curl_multi_poll(m_multi, nullptr, 0, pollMs, nullptr);
        bool resume = false;
        {
            const std::lock_guard lock(m_mutex);
            resume = std::exchange(m_resume, false);
            if (resume)
                m_paused = false;
        }
        if (resume)
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    if (m_stopped)
        return;
    if (m_framingRefused)
        return m_events.ended(CURLE_OK, {}, true);
    int code = CURLE_OK;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    }
    const QString text =
        m_errorText[0] != '\0' ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    m_events.ended(code, text, false);
}

void CurlTransfer::stop() {
    m_stopped = true;
    wake();
}

void CurlTransfer::wake() { curl_multi_wakeup(m_multi); }

qint64 CurlTransfer::take(char* into, qint64 max) {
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
    if (resume)
        wake();
    return taken;
}

qint64 CurlTransfer::available() const {
    const std::lock_guard lock(m_mutex);
    return m_buffer.size();
}

void CurlTransfer::acknowledge() {
    const std::lock_guard lock(m_mutex);
    m_announced = false;
}

void CurlTransfer::setCapacity(qint64 capacity) {
    const std::lock_guard lock(m_mutex);
    m_capacity = capacity;
}

size_t CurlCallbacks::write(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    if (transfer->m_stopped)
        return 0; // not all taken: libcurl ends the transfer
    bool announce = false;
    {
        const std::lock_guard lock(transfer->m_mutex);
        if (transfer->m_capacity > 0 && transfer->m_buffer.size() >= transfer->m_capacity) {
            transfer->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer->m_buffer.append(data, qsizetype(bytes));
        transfer->m_received += qint64(bytes);
        announce = !std::exchange(transfer->m_announced, true);
    }
    if (announce)
        transfer->m_events.data();
    return bytes;
}

size_t CurlCallbacks::header(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    if (transfer->m_stopped)
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    CurlTransfer::Head& head = transfer->m_head;
    if (line.startsWith("HTTP/")) {
        // A new answer head: an interim one (100 Continue) is dropped when its successor begins.
        head = {};
        transfer->m_headTold = false;
        const QList<QByteArray> parts = line.split(' ');
        head.status = parts.value(1).toInt();
        head.reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
    } else if (line.isEmpty()) {
        // The head ends; trailers after a chunked body end the same way, but their answer was already told.
        if (head.status >= 200 && !std::exchange(transfer->m_headTold, true))
            transfer->m_events.head(head);
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0 && !transfer->m_headTold) {
        head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

int CurlCallbacks::progress(void* self, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (transfer->m_stopped || transfer->m_framingRefused)
        return 1; // aborts the transfer
    if (upTotal > 0 && qint64(upNow) != transfer->m_lastUpload) {
        transfer->m_lastUpload = qint64(upNow);
        transfer->m_events.uploaded(qint64(upNow), qint64(upTotal));
    }
    return 0;
}

int CurlCallbacks::debug(CURL*, curl_infotype type, char*, size_t size, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    switch (type) {
    case CURLINFO_HEADER_OUT:
        transfer->m_headersSent = true;
        break;
    case CURLINFO_DATA_OUT:
        transfer->m_sentBody += qint64(size);
        break;
    case CURLINFO_DATA_IN:
        // What came on the wire beyond the body is framing (chunk sizes, extensions); libcurl reads it without
        // limit, so its share is held to the budget here. One socket read may still wait in libcurl unwritten.
        transfer->m_wireBytes += qint64(size);
        if (transfer->m_wireBytes - transfer->m_received - socketReadBytes > transfer->m_budget)
            transfer->m_framingRefused = true;
        break;
    default:
        break;
    }
    if (transfer->m_headersSent && transfer->m_sentBody >= transfer->m_request.body.size() &&
        !std::exchange(transfer->m_sentReported, true))
        transfer->m_events.requestSent();
    return 0;
}

} // namespace vantrel
