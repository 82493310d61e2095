// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/TransportError.h"

#include "core/NetworkFailure.h"

#include <QNetworkReply>

namespace vantrel {

namespace {

constexpr const char* requestSentProperty = "vantrelRequestSent";

} // namespace

void watchRequestSent(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::requestSent, reply,
                     [reply] { reply->setProperty(requestSentProperty, true); });
}

Error transportError(const QNetworkReply& reply, const CancelToken& token) {
    if (token.isCancelled())
        return Error::cancelled();
    // Written for the clinician by the transport (a proxy by name), or an answer that arrived but cannot be read.
    if (reply.property(clinicianErrorProperty).toBool() || reply.error() == QNetworkReply::ProtocolFailure)
        return networkFailure(reply, QStringLiteral("The server"));
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply this way
        return Error::failure(QStringLiteral("The request timed out."), reply.errorString());
    default:
        break;
    }
    if (reply.property(requestSentProperty).toBool())
        return Error::failure(QStringLiteral("The connection to the server was lost during the reply."),
                              reply.errorString());
    if (reply.error() == QNetworkReply::RemoteHostClosedError)
        return Error::failure(QStringLiteral("The network connection was lost."), reply.errorString());
    return Error::failure(QStringLiteral("Could not connect to the server."), reply.errorString());
}

} // namespace vantrel
