// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchAddress.h"

#include <QHostAddress>

namespace vantrel::ResearchAddress {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QUrl> parse(const QString& text, LoopbackHttp loopbackHttp) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const bool https = url.scheme() == QLatin1String("https");
    const bool loopback = loopbackHttp == LoopbackHttp::allowed && url.scheme() == QLatin1String("http") &&
                          isLoopbackHost(url.host());
    if (!https && !loopback)
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

QUrl append(const QUrl& base, const QString& path) {
    QUrl url = base;
    url.setPath(base.path() + path);
    return url;
}

} // namespace vantrel::ResearchAddress
