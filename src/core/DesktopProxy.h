// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The proxy the desktop's environment names for one address, read by the Linux convention: `http_proxy` for
 * http and `https_proxy` for https (the lower-case name first, then the upper-case one), a value with or
 * without its scheme ("proxy.clinic:3128" is an http proxy) and with the scheme's port when none is given;
 * none for this machine, nor for a host that `no_proxy` (or `NO_PROXY`) names: a comma-separated list of host
 * names, each also covering its subdomains, with a leading "." or "*." allowed, and "*" for every host.
 */
struct DesktopProxy {
    QString variable; ///< the environment variable it came from
    QUrl url;         ///< with scheme, host and port; may hold a user and password

    /// "host:port": how a message names the proxy, never with its user or password.
    QString shownAddress() const;

    /// The proxy for `url` by `environment`, which gives a variable's value (empty when unset).
    static std::optional<DesktopProxy> forUrl(const QUrl& url,
                                              const std::function<QByteArray(const char* name)>& environment);
    /// The same, by this process's environment.
    static std::optional<DesktopProxy> forUrl(const QUrl& url);
};

} // namespace vantrel
