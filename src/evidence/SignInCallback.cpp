// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/SignInCallback.h"

#include <QUrl>
#include <QUrlQuery>

namespace vantrel::SignInCallback {

namespace {

/// The value of the first item named `name`; none when there is no such item or it has no value.
std::optional<QString> firstValue(const QUrlQuery& query, const QString& name) {
    // The first match decides even when it is empty: "code=&code=x" gives none, not "x".
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    return std::nullopt;
}

} // namespace

bool isAddressedToSignIn(const QString& text) {
    // The "?" must follow directly, otherwise a longer path that merely begins like the redirect
    // URI, such as one ending in "consensus2", would match too.
    return text == redirectUri || text.startsWith(redirectUri + QLatin1Char('?'));
}

std::optional<Contents> parse(const QString& text) {
    if (!isAddressedToSignIn(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.hasFragment())
        return std::nullopt;
    const QUrlQuery query(url);
    return Contents{firstValue(query, QStringLiteral("state")), firstValue(query, QStringLiteral("code")),
                    firstValue(query, QStringLiteral("error"))};
}

Result<QString> authorizationCode(const Contents& callback) {
    // A code wins even when an error came with it. The state is not looked at here, so the caller
    // must have compared it first. An empty "code=" without an error ends as "no code returned".
    if (callback.code)
        return *callback.code;
    return Error::failure(QStringLiteral("Consensus authorization failed: ") +
                          callback.error.value_or(QStringLiteral("no code returned")));
}

} // namespace vantrel::SignInCallback
