// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel {

struct ProxyChoice;

/**
 * The proxy the desktop's environment names for one address, read by the Linux convention: `http_proxy` for
 * http and `https_proxy` for https (the lower-case name first, then the upper-case one), a value with or
 * without its scheme ("proxy.clinic:3128" is an http proxy) and with the scheme's port when none is given.
 * None for this machine (loopback addresses, `0.0.0.0`, `localhost` and the names under it, with or without a
 * trailing dot), nor for a host that `no_proxy` (or `NO_PROXY`) names: a comma-separated list of host names,
 * each also covering its subdomains, with a leading "." or "*." allowed, addresses and address ranges
 * ("10.0.0.0/8", "fd00::/8"), and "*" for every host. A trailing dot is read as no dot, on either side.
 *
 * This is the one decision: the transport hands it to libcurl whole, so libcurl applies no rule of its own.
 */
struct DesktopProxy {
    QString variable; ///< the environment variable it came from
    QUrl url;         ///< with scheme, host and port; may hold a user and password

    /// "host:port": how a message names the proxy, never with its user or password.
    QString shownAddress() const;

    /// The choice for `url` by `environment`, which gives a variable's value (empty when unset).
    static ProxyChoice forUrl(const QUrl& url, const std::function<QByteArray(const char* name)>& environment);
    /// The same, by this process's environment.
    static ProxyChoice forUrl(const QUrl& url);
    /// Whether `host` is this machine for the proxy's rule: it never goes through a proxy.
    static bool isThisMachine(const QString& host);
};

/// What the environment decides for one address (DesktopProxy::forUrl).
struct ProxyChoice {
    std::optional<DesktopProxy> proxy{}; ///< none: straight to the host
    QString unreadableVariable{};        ///< the variable whose value cannot be read, when one cannot
    QString problem{};                   ///< what is wrong with that value, for the clinician; never the value itself
    bool unreadable() const { return !problem.isEmpty(); }
};

} // namespace vantrel
