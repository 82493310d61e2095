// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Why an exchange ended without a usable answer, as the transport saw it, with where it happened: at the proxy
 * (named by its address and the environment variable it came from) or at the service. networkFailure() turns it
 * into the clinician's sentence; nothing here is worded for the clinician except `proxyProblem`.
 */
struct TransportFailure {
    enum class Kind {
        transportUnavailable,   ///< the transport could not start; `detail` says what failed
        serviceFailed,          ///< the service's side; the reply's network error tells how
        protocolChanged,        ///< the service switched to a protocol that was never asked for
        proxySettingUnreadable, ///< the environment names a proxy that cannot be read; nothing was sent
        proxyNotFound,
        proxyRefused,          ///< refused the connection, or answered the tunnel with `proxyStatus`
        proxyAsksForSignIn,    ///< answered 407
        proxyClosed,           ///< closed the connection without an answer
        proxyNotHttp,          ///< answered with something that is not HTTP
        proxyTunnelUnverified, ///< opened the tunnel, but no secure connection to the service came through it
    };

    Kind kind = Kind::serviceFailed;
    QString detail{};       ///< technical, for a log: libcurl's text or what failed; never a password
    QString proxyAddress{}; ///< "host:port", never with its user or password
    QString proxySource{};  ///< the environment variable that named the proxy
    QString proxyProblem{}; ///< proxySettingUnreadable: what is wrong with the value, without the value
    int proxyStatus = 0;    ///< proxyRefused: the proxy's answer to the tunnel request, when it gave one
    int code = 0;           ///< libcurl's result, when libcurl ended the exchange
    bool requestSent = false;

    bool isProxyFailure() const { return kind >= Kind::proxySettingUnreadable; }
};

} // namespace vantrel
