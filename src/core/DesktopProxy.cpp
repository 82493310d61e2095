// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DesktopProxy.h"

#include "core/LoopbackHost.h"

#include <QHostAddress>
#include <QtGlobal>

namespace vantrel {

namespace {

/// The first of `names` set to a value that is not blank, with the name it came from.
std::optional<std::pair<QString, QByteArray>> firstSet(std::initializer_list<const char*> names,
                                                       const std::function<QByteArray(const char*)>& environment) {
    // The order given decides, and a value of only spaces counts as unset: with https_proxy=" "
    // and HTTPS_PROXY="proxy.clinic:3128", the second one is returned, trimmed.
    for (const char* name : names) {
        if (QByteArray value = environment(name).trimmed(); !value.isEmpty())
            return std::pair{QString::fromLatin1(name), std::move(value)};
    }
    return std::nullopt;
}

/// A host name as compared: without the brackets of an IPv6 address or a trailing dot, in lower case.
QString comparable(QString host) {
    // QHostAddress parses an IPv6 address only without brackets, so "[::1]" becomes "::1" before
    // the callers try it as an address.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host.toLower();
}

bool bypassed(const QString& rawHost, const QByteArray& noProxy) {
    const QString host = comparable(rawHost);
    // Null when the host is a name. No name is looked up, so a range in the list matches only a
    // host written as an address.
    const QHostAddress address(host);
    for (const QByteArray& item : noProxy.split(',')) {
        QString entry = QString::fromUtf8(item.trimmed());
        if (entry == QLatin1String("*"))
            return true;
        if (entry.contains(QLatin1Char('/'))) {
            const auto [network, length] = QHostAddress::parseSubnet(entry);
            if (!address.isNull() && length >= 0 && address.isInSubnet(network, length))
                return true;
            continue;
        }
        // "*.clinic.example" and ".clinic.example" both become "clinic.example", so they cover
        // that host itself as well as the names under it.
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 2);
        else if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        entry = comparable(entry);
        // Left by a doubled comma or a lone dot; without this it would equal an empty host.
        if (entry.isEmpty())
            continue;
        // Addresses are compared by value, so "::1" also matches "0:0:0:0:0:0:0:1", and they never
        // reach the name comparison below.
        if (const QHostAddress listed(entry); !listed.isNull()) {
            if (listed.isEqual(address))
                return true;
            continue;
        }
        // The dot in front keeps "clinic.example" from matching "myclinic.example", while
        // "db.clinic.example" still matches.
        if (host == entry || host.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

// Used only for a value that problemWith() accepted, so what falls through to 80 is http.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme.startsWith(QLatin1String("socks")))
        return 1080;
    return 80;
}

/// What keeps `value` from being read as a proxy's address, in words that never repeat the value (it may hold a
/// password); empty when it reads.
QString problemWith(const QByteArray& value, QUrl& proxy) {
    for (const char c : value) {
        // The cast matters where char is signed: the bytes of a non-ASCII character would be
        // negative there and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return QStringLiteral("it holds a line break or another control character");
    }
    // Without this, QUrl would take "proxy.clinic" in "proxy.clinic:3128" for the scheme.
    const QByteArray withScheme = value.contains("://") ? value : "http://" + value;
    const qsizetype authorityStart = withScheme.indexOf("://") + 3;
    qsizetype authorityEnd = withScheme.indexOf('/', authorityStart);
    if (authorityEnd < 0)
        authorityEnd = withScheme.size();
    const QByteArray authority = withScheme.mid(authorityStart, authorityEnd - authorityStart);
    if (authority.count('@') > 1)
        return QStringLiteral("its user name or password holds an \u201C@\u201D that is not written as %40");
    const QByteArray hostAndPort = authority.mid(authority.lastIndexOf('@') + 1);
    const qsizetype colon = hostAndPort.lastIndexOf(':');
    // A colon inside the brackets belongs to the address: "[fd00::1]" has no port,
    // "[fd00::1]:3128" has one. A colon with nothing after it is reported as a bad port.
    if (colon >= 0 && colon > hostAndPort.lastIndexOf(']')) {
        bool number = false;
        const int port = hostAndPort.mid(colon + 1).toInt(&number);
        if (!number || port < 1 || port > 65535)
            return QStringLiteral("its port is not a number from 1 to 65535");
    }
    proxy = QUrl::fromEncoded(withScheme, QUrl::StrictMode);
    const QString scheme = proxy.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        !scheme.startsWith(QLatin1String("socks")))
        return QStringLiteral("it names a kind of proxy this application cannot use (%1)").arg(scheme.left(16));
    if (!proxy.isValid() || proxy.host().isEmpty() || proxy.host().contains(QLatin1Char('*')))
        return QStringLiteral("it names no valid host");
    return {};
}

} // namespace

QString DesktopProxy::shownAddress() const {
    const QString host = url.host();
    // QUrl::host() gives an IPv6 address without brackets; they are put back so that the port
    // stays distinct, as in "[fd00::1]:3128".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(url.port());
}

bool DesktopProxy::isThisMachine(const QString& host) {
    const QString name = comparable(host);
    if (isLoopbackHost(name) || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    // A name gives a null address, which equals neither of these.
    return address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
}

ProxyChoice DesktopProxy::forUrl(const QUrl& url, const std::function<QByteArray(const char*)>& environment) {
    if (isThisMachine(url.host()))
        return {};
    const bool secure = url.scheme() == QLatin1String("https");
    const auto chosen = secure ? firstSet({"https_proxy", "HTTPS_PROXY"}, environment)
                               : firstSet({"http_proxy", "HTTP_PROXY"}, environment);
    if (!chosen)
        return {};
    // Asked before the proxy's value is read, so a malformed value is not reported for a host that
    // bypasses the proxy anyway. The two lists are not merged: `NO_PROXY` counts only when
    // `no_proxy` is blank.
    if (const auto noProxy = firstSet({"no_proxy", "NO_PROXY"}, environment);
        noProxy && bypassed(url.host(), noProxy->second))
        return {};
    QUrl proxy;
    if (const QString problem = problemWith(chosen->second, proxy); !problem.isEmpty())
        return {std::nullopt, chosen->first, problem};
    // Writes the default into the URL when no port was given, since shownAddress() prints
    // url.port(), which is -1 for a URL without one.
    proxy.setPort(proxy.port(defaultPort(proxy.scheme())));
    return {DesktopProxy{chosen->first, proxy}, {}, {}};
}

ProxyChoice DesktopProxy::forUrl(const QUrl& url) {
    return forUrl(url, [](const char* name) { return qgetenv(name); });
}

} // namespace vantrel
