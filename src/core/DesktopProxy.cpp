// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DesktopProxy.h"

#include "core/LoopbackHost.h"

#include <QtGlobal>

namespace vantrel {

namespace {

/// The first of `names` set to a value that is not blank, with the name it came from.
std::optional<std::pair<QString, QByteArray>> firstSet(std::initializer_list<const char*> names,
                                                       const std::function<QByteArray(const char*)>& environment) {
    for (const char* name : names) {
        if (QByteArray value = environment(name).trimmed(); !value.isEmpty())
            return std::pair{QString::fromLatin1(name), std::move(value)};
    }
    return std::nullopt;
}

bool bypassed(const QString& host, const QByteArray& noProxy) {
    for (QByteArray entry : noProxy.split(',')) {
        entry = entry.trimmed();
        if (entry == "*")
            return true;
        if (entry.startsWith("*."))
            entry.remove(0, 2);
        else if (entry.startsWith('.'))
            entry.remove(0, 1);
        const QString name = QString::fromUtf8(entry);
        if (name.isEmpty())
            continue;
        if (host.compare(name, Qt::CaseInsensitive) == 0 || host.endsWith(QLatin1Char('.') + name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme.startsWith(QLatin1String("socks")))
        return 1080;
    return 80;
}

} // namespace

QString DesktopProxy::shownAddress() const {
    const QString host = url.host();
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(url.port());
}

std::optional<DesktopProxy> DesktopProxy::forUrl(const QUrl& url,
                                                 const std::function<QByteArray(const char*)>& environment) {
    if (isLoopbackHost(url.host()))
        return std::nullopt;
    const bool secure = url.scheme() == QLatin1String("https");
    const auto chosen = secure ? firstSet({"https_proxy", "HTTPS_PROXY"}, environment)
                               : firstSet({"http_proxy", "HTTP_PROXY"}, environment);
    if (!chosen)
        return std::nullopt;
    if (const auto noProxy = firstSet({"no_proxy", "NO_PROXY"}, environment);
        noProxy && bypassed(url.host(), noProxy->second))
        return std::nullopt;
    const QByteArray& value = chosen->second;
    QUrl proxy = QUrl::fromEncoded(value.contains("://") ? value : "http://" + value, QUrl::StrictMode);
    if (!proxy.isValid() || proxy.host().isEmpty())
        return std::nullopt;
    proxy.setPort(proxy.port(defaultPort(proxy.scheme())));
    return DesktopProxy{chosen->first, proxy};
}

std::optional<DesktopProxy> DesktopProxy::forUrl(const QUrl& url) {
    return forUrl(url, [](const char* name) { return qgetenv(name); });
}

} // namespace vantrel
