// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchAddress.h"

#include "core/LoopbackHost.h"

namespace vantrel::ResearchAddress {

std::optional<QUrl> parse(const QString& text, LoopbackHttp loopbackHttp) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    // append() extends the path alone, so a query or fragment let through here would end up in
    // each address built from the base.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const bool https = url.scheme() == QLatin1String("https");
    const bool loopback =
        loopbackHttp == LoopbackHttp::allowed && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
    if (!https && !loopback)
        return std::nullopt;
    QString path = url.path();
    // A path of "/api//" becomes "/api" and a lone "/" becomes empty, so that append() never
    // doubles the slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

// Nothing is put between the two paths: `path` has to bring its own leading slash.
QUrl append(const QUrl& base, const QString& path) {
    QUrl url = base;
    url.setPath(base.path() + path);
    return url;
}

QString notSetUp() {
    return QStringLiteral("The literature search stays off until both research addresses are set: the research "
                          "service's sign-in address and its search address, both given by the service. Enter them in "
                          "Settings \u25B8 Integrations.");
}

} // namespace vantrel::ResearchAddress
