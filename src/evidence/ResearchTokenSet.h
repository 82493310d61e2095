// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * The OAuth tokens of the research service as the keyring keeps them: JSON with "accessToken", an optional
 * "refreshToken" and "expiresAt" (seconds, with fraction, since 2001-01-01 00:00:00 UTC).
 */
struct ResearchTokenSet {
    QString accessToken;
    std::optional<QString> refreshToken;
    QDateTime expiresAt;

    /// A refresh is due when 60 seconds or less remain (or the token has expired).
    static constexpr qint64 refreshMarginSeconds = 60;
    /// The lifetime assumed when the token reply gives none.
    static constexpr qint64 defaultLifetimeSeconds = 3600;

    bool needsRefresh(const QDateTime& now) const;

    QString toJson() const;
    /// None when `json` does not decode, or its access token is not one a request can carry.
    static std::optional<ResearchTokenSet> fromJson(const QString& json);

    /**
     * The set a token endpoint's 200 reply `body` gives at `now`: "access_token" (required), "refresh_token"
     * and the lifetime "expires_in" when it is a number. Tokens are trimmed; none when the access token is
     * missing, blank or holds a control character, and no refresh token when that one is.
     */
    static std::optional<ResearchTokenSet> fromTokenReply(const QByteArray& body, const QDateTime& now);

    bool operator==(const ResearchTokenSet&) const = default;
};

/// `text` trimmed, or none when it is blank or holds a control character (it would break an HTTP header).
std::optional<QString> headerSafeToken(const QString& text);

} // namespace vantrel
