// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetworkFailure.h"

#include <QNetworkReply>

namespace vantrel {

Error networkFailure(const QNetworkReply& reply, const QString& who) {
    const QString detail = reply.errorString();
    if (reply.property(clinicianErrorProperty).toBool())
        return Error::failure(detail, detail);
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    QString sentence;
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        sentence = QStringLiteral("%1 could not be found: check that this computer is connected to the internet.");
        break;
    case QNetworkReply::ConnectionRefusedError:
        sentence = QStringLiteral("%1 refused the connection.");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // a transfer time-out aborts the reply this way
        sentence = QStringLiteral("%1 did not answer in time.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        sentence = answered ? QStringLiteral("%1 closed the connection before its answer was complete.")
                            : QStringLiteral("%1 closed the connection without an answer.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        sentence = QStringLiteral("The secure connection to %1 could not be verified, so nothing was sent.");
        break;
    case QNetworkReply::ProtocolFailure:
        sentence = QStringLiteral("%1 sent a reply that could not be read.");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        sentence = QStringLiteral("The proxy on the way to %1 did not let the connection through.");
        break;
    default:
        sentence = QStringLiteral("%1 could not be reached.");
        break;
    }
    // Inside a sentence "The server" reads "the server"; a name ("OpenRouter") stays as it is.
    const bool inside = !sentence.startsWith(QLatin1String("%1"));
    const QString name = inside && who.startsWith(QLatin1String("The ")) ? QLatin1Char('t') + who.mid(1) : who;
    return Error::failure(sentence.arg(name), detail);
}

} // namespace vantrel
