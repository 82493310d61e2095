// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/LoopbackServer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace vantrel::test {

/**
 * The Bedrock proxy on a loopback port: answers every chat completion with one streamed reply (the same
 * one, or one chosen from the request), or with an error status, and keeps what the application sent.
 */
class BedrockProxy {
public:
    /// The reply to a request, from its body; called on the server's thread.
    using ReplyFor = std::function<QString(const QByteArray& body)>;

    explicit BedrockProxy(const QString& reply, int status = 200);
    explicit BedrockProxy(ReplyFor replyFor, int status = 200);

    bool start() { return m_server.start(); }
    /// The base the "bedrockEndpointOverride" setting takes.
    QString base() const { return m_server.origin() + QLatin1Char('/'); }
    int requestCount();
    /// How many requests have had their reply handed to the server to send.
    int answerCount();
    /// The Authorization header of the latest request.
    QString authorization();
    /// The body of the latest request.
    QByteArray body();
    /// While held, requests are recorded but not answered, so a test can act while they are in flight.
    void setHeld(bool held) { m_held = held; }

private:
    LoopbackServer m_server;
    std::atomic_bool m_held = false;
    std::mutex m_mutex;
    int m_requests = 0;
    int m_answers = 0;
    QString m_authorization;
    QByteArray m_body;
};

} // namespace vantrel::test
