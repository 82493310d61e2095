// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetworkFailure.h"

#include "core/CurlReply.h"

#include <QNetworkReply>

namespace vantrel {

namespace {

// Turns a failed reply into an Error whose message says where things went wrong: at a proxy, in
// the transport or at the service. networkFailure asks transportSentence first; only when that has
// nothing to say does the wanted wording decide between platformSentence and serviceSentence. The
// two predicates at the end consult the same transport record, so callers can tell whether to add
// advice of their own or to blame the connection.
QString proxyAdvice(const TransportFailure& failure) {
    return QStringLiteral("Check the proxy named in the environment variable %1, or ask whoever runs the "
                          "clinic's network.")
        .arg(failure.proxySource);
}

/// Inside a sentence "The server" reads "the server"; a name ("OpenRouter") stays as it is.
QString inside(const QString& who) {
    // Only the first letter is swapped: "The server" becomes "t" plus "he server". The space in
    // the prefix keeps a name such as "Theta" as it is.
    return who.startsWith(QLatin1String("The ")) ? QLatin1Char('t') + who.mid(1) : who;
}

/// The transport's own account, where it knows more than the reply's error: none for a failure of the service.
std::optional<QString> transportSentence(const TransportFailure& failure, const QString& who) {
    using Kind = TransportFailure::Kind;
    const QString proxy = failure.proxyAddress;
    switch (failure.kind) {
    case Kind::serviceFailed:
        return std::nullopt;
    case Kind::transportUnavailable:
        return QStringLiteral("The network connection could not be started: %1. Close other programs and try again.")
            .arg(failure.detail);
    case Kind::protocolChanged:
        return QStringLiteral("%1 switched to another protocol that was not asked for, so its answer was not read.")
            .arg(who);
    case Kind::proxySettingUnreadable:
        // Here and below, several texts go in through one arg() call, so a "%2" inside an address
        // or a problem text is not taken for a placeholder.
        return QStringLiteral("The proxy setting in the environment variable %1 cannot be read: %2. Nothing was sent. "
                              "Correct the setting, or ask whoever runs the clinic's network.")
            .arg(failure.proxySource, failure.proxyProblem);
    case Kind::proxyNotFound:
        return QStringLiteral("The proxy at %1 could not be found. %2").arg(proxy, proxyAdvice(failure));
    case Kind::proxyRefused:
        if (failure.proxyStatus > 0)
            return QStringLiteral("The proxy at %1 refused the connection (it answered %2). %3")
                .arg(proxy, QString::number(failure.proxyStatus), proxyAdvice(failure));
        return QStringLiteral("The proxy at %1 refused the connection. %2").arg(proxy, proxyAdvice(failure));
    case Kind::proxyAsksForSignIn:
        return QStringLiteral("The proxy at %1 refused the connection: it asks for a user name and password. %2")
            .arg(proxy, proxyAdvice(failure));
    case Kind::proxyClosed:
        return QStringLiteral("The proxy at %1 closed the connection without an answer. %2")
            .arg(proxy, proxyAdvice(failure));
    case Kind::proxyNotHttp:
        return QStringLiteral("The proxy at %1 sent a reply that could not be read. %2")
            .arg(proxy, proxyAdvice(failure));
    case Kind::proxyTunnelUnverified:
        return QStringLiteral("The proxy at %1 let the connection through, but no verified secure connection to %2 "
                              "came back, so nothing was sent. %3")
            .arg(proxy, inside(who), proxyAdvice(failure));
    }
    // A kind without a case above ends here and is worded from the reply's error. The switch has
    // no default, so that the compiler can warn about such a kind.
    return std::nullopt;
}

QString platformSentence(const QNetworkReply& reply, bool requestSent) {
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply this way
        return QStringLiteral("The request timed out.");
    default:
        break;
    }
    // Checked after the time-outs, so a reply that times out midway still reads as a time-out, and
    // before the closed connection: RemoteHostClosedError gives "lost during the reply" once the
    // request was sent, and "The network connection was lost." otherwise.
    if (requestSent)
        return QStringLiteral("The connection to the server was lost during the reply.");
    if (reply.error() == QNetworkReply::RemoteHostClosedError)
        return QStringLiteral("The network connection was lost.");
    return QStringLiteral("Could not connect to the server.");
}

QString serviceSentence(const QNetworkReply& reply, const QString& who) {
    // The status code is there once the response has begun, which tells an answer cut short from
    // one that never came.
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("%1 could not be found: check that this computer is connected to the internet.").arg(who);
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("%1 refused the connection.").arg(who);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // a transfer time-out aborts the reply this way
        return QStringLiteral("%1 did not answer in time.").arg(who);
    case QNetworkReply::RemoteHostClosedError:
        return answered ? QStringLiteral("%1 closed the connection before its answer was complete.").arg(who)
                        : QStringLiteral("%1 closed the connection without an answer.").arg(who);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection to %1 could not be verified, so nothing was sent.")
            .arg(inside(who));
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("%1 sent a reply that could not be read.").arg(who);
    // These get here only when transportSentence gave no sentence; with no proxy address or
    // variable at hand, the text names neither.
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("The proxy on the way to %1 did not let the connection through.").arg(inside(who));
    default:
        return QStringLiteral("%1 could not be reached.").arg(who);
    }
}

} // namespace

Error networkFailure(const QNetworkReply& reply, const QString& who, NetworkWording wording) {
    const std::optional<TransportFailure>& failure = CurlReply::transportFailure(reply);
    const QString detail = reply.errorString();
    // A record of kind serviceFailed yields no sentence, so the code goes on to the wording below,
    // where its requestSent still counts.
    if (failure) {
        if (const std::optional<QString> sentence = transportSentence(*failure, who))
            return Error::failure(*sentence, detail);
    }
    // An answer that arrived but cannot be read is the service's, in either wording.
    if (wording == NetworkWording::platform && reply.error() != QNetworkReply::ProtocolFailure)
        return Error::failure(platformSentence(reply, failure && failure->requestSent), detail);
    return Error::failure(serviceSentence(reply, who), detail);
}

// Keep this in step with transportSentence: transportUnavailable counts because its sentence
// already says to close other programs and try again. A reply without a transport record gives
// false.
bool namesTheNextStep(const QNetworkReply& reply) {
    const std::optional<TransportFailure>& failure = CurlReply::transportFailure(reply);
    return failure && (failure->isProxyFailure() || failure->kind == TransportFailure::Kind::transportUnavailable);
}

bool isConnectionFault(const QNetworkReply& reply) {
    // A recorded kind other than serviceFailed settles the answer before the error code is read,
    // whatever code the reply carries.
    if (const std::optional<TransportFailure>& failure = CurlReply::transportFailure(reply);
        failure && failure->kind != TransportFailure::Kind::serviceFailed)
        return false;
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    // Nothing here tells a transfer time-out from a deliberate abort, so a caller that cancels
    // must sort that out before asking.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    // RemoteHostClosedError and SslHandshakeFailedError end here, since something was reached at
    // the other end.
    default:
        return false;
    }
}

} // namespace vantrel
