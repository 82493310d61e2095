// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/LoopbackServer.h"

#include <QString>

#include <mutex>

namespace vantrel::test {

/**
 * The Bedrock proxy on a loopback port: answers every chat completion with one streamed reply, or with an
 * error status, and keeps what the application sent.
 */
class BedrockProxy {
public:
    explicit BedrockProxy(const QString& reply, int status = 200);

    bool start() { return m_server.start(); }
    /// The base the "bedrockEndpointOverride" setting takes.
    QString base() const { return m_server.origin() + QLatin1Char('/'); }
    int requestCount();
    /// The Authorization header of the latest request.
    QString authorization();
    /// The body of the latest request.
    QByteArray body();

private:
    LoopbackServer m_server;
    std::mutex m_mutex;
    int m_requests = 0;
    QString m_authorization;
    QByteArray m_body;
};

} // namespace vantrel::test
