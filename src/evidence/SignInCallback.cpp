// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/SignInCallback.h"

#include <QUrl>
#include <QUrlQuery>

namespace vantrel::SignInCallback {

namespace {

/// The value of the first item named `name`; none when there is no such item or it has no value.
std::optional<QString> firstValue(const QUrlQuery& query, const QString& name) {
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    return std::nullopt;
}

} // namespace

bool isAddressedToSignIn(const QString& text) {
    return text == redirectUri || text.startsWith(redirectUri + QLatin1Char('?'));
}

Result<QString> authorizationCode(const QString& callback, const QString& state) {
    const QUrl url(callback, QUrl::StrictMode);
    if (!isAddressedToSignIn(callback) || !url.isValid() || url.hasFragment())
        return authorizationFailed(QStringLiteral("malformed callback URL"));
    const QUrlQuery query(url);
    if (firstValue(query, QStringLiteral("state")) != state)
        return authorizationFailed(QStringLiteral("state mismatch"));
    if (std::optional<QString> code = firstValue(query, QStringLiteral("code")))
        return *code;
    return authorizationFailed(firstValue(query, QStringLiteral("error")).value_or(QStringLiteral("no code returned")));
}

Error authorizationFailed(const QString& text) {
    return Error::failure(QStringLiteral("Consensus authorization failed: ") + text);
}

} // namespace vantrel::SignInCallback
