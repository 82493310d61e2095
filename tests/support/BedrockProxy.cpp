// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BedrockProxy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace vantrel::test {

namespace {

// Plays a chat completions endpoint for tests: a POST is recorded, waits while the proxy is held,
// then gets a stream or a JSON error. The handler runs on the server's thread, so it and the
// accessors share one mutex. The whole reply travels in a single delta, and the [DONE] line ends
// the stream.
std::string streamOf(const QString& reply) {
    const QJsonObject delta{{QStringLiteral("content"), reply}};
    const QJsonObject event{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("delta"), delta}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\ndata: [DONE]\n\n";
}

} // namespace

BedrockProxy::BedrockProxy(const QString& reply, int status)
    : BedrockProxy([reply](const QByteArray&) { return reply; }, status) {}

BedrockProxy::BedrockProxy(ReplyFor replyFor, int status) {
    m_server.server().Post("/v1/chat/completions",
                           [this, replyFor, status](const httplib::Request& request, httplib::Response& response) {
                               const QByteArray body = QByteArray::fromStdString(request.body);
                               {
                                   // Released before the wait below, so a test can call
                                   // requestCount() or body() while the request is held.
                                   const std::lock_guard lock(m_mutex);
                                   ++m_requests;
                                   m_authorization = QString::fromStdString(request.get_header_value("Authorization"));
                                   m_body = body;
                               }
                               // Ends when the hold is lifted or pause() returns false; either way
                               // a response is still filled in.
                               while (m_held && m_server.pause(std::chrono::milliseconds(10))) {
                               }
                               response.status = status;
                               // replyFor runs only for status 200, and outside the mutex, so it
                               // may call the accessors without deadlock.
                               if (status == 200)
                                   response.set_content(streamOf(replyFor(body)), "text/event-stream");
                               else
                                   response.set_content("{\"error\":\"unavailable\"}", "application/json");
                               const std::lock_guard lock(m_mutex);
                               // Counted before httplib sends the response, so the client may not
                               // have read it yet.
                               ++m_answers;
                           });
}

int BedrockProxy::requestCount() {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int BedrockProxy::answerCount() {
    const std::lock_guard lock(m_mutex);
    return m_answers;
}

QString BedrockProxy::authorization() {
    const std::lock_guard lock(m_mutex);
    return m_authorization;
}

QByteArray BedrockProxy::body() {
    const std::lock_guard lock(m_mutex);
    return m_body;
}

} // namespace vantrel::test
