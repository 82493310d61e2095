// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/TransportError.h"

#include <QNetworkReply>

namespace vantrel {

Error transportError(const QNetworkReply& reply, const CancelToken& token) {
    if (token.isCancelled())
        return Error::cancelled();
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply this way
        return Error::failure(QStringLiteral("The request timed out."), reply.errorString());
    case QNetworkReply::RemoteHostClosedError:
        return Error::failure(QStringLiteral("The network connection was lost."), reply.errorString());
    default:
        return Error::failure(QStringLiteral("Could not connect to the server."), reply.errorString());
    }
}

} // namespace vantrel
