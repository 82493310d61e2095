// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/LoopbackServer.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

/**
 * The research service's sign-in on a loopback port: client registration, the authorize page (which
 * redirects straight to the redirect URI, as after a login), the token endpoint with a real PKCE check and
 * rotating refresh tokens (a used refresh token is refused), and revocation; and a search endpoint that
 * takes only the access token issued last and answers its search with "Paper for " and the query.
 */
class ResearchService {
public:
    ResearchService();

    bool start() { return m_server.start(); }
    /// The base address of the sign-in endpoints.
    QString base() const { return m_server.origin(); }
    /// The base address of the search endpoint, sent as the token's resource.
    QString mcpBase() const { return m_server.origin() + QStringLiteral("/research"); }
    LoopbackServer& server() { return m_server; }

    /// What the next registration answers (200 or 201 with a client id; else an error body).
    void setRegistrationStatus(int status);
    /// The "expires_in" of issued tokens; none leaves it out.
    void setTokenLifetime(std::optional<double> seconds);
    /// How the token endpoint answers instead of issuing tokens (a hostile service); none: as a real one.
    using TokenAnswer = std::function<void(const LoopbackServer&, httplib::Response&)>;
    void setTokenAnswer(TokenAnswer answer);
    /// Forces every refresh grant to answer `status` (0: answer normally).
    void setRefreshStatus(int status);
    /// Holds each refresh grant this long before answering.
    void setRefreshDelay(std::chrono::milliseconds delay);
    /// Makes the search endpoint refuse every access token issued so far, as after their expiry.
    void refuseIssuedAccessTokens();
    /// Makes the authorize page deny the sign-in with "access_denied".
    void setDenySignIn(bool deny);

    int registrations() const;
    int codeExchanges() const; ///< authorization-code grants answered with tokens
    int refreshGrants() const; ///< refresh grants received
    std::vector<std::string> revokedTokens() const;
    /// The body of the last request to the token endpoint.
    std::string lastTokenBody() const;

    /// Follows the authorize page's redirect as a browser would: the address it sends the browser to.
    static std::optional<QString> callbackFor(const QUrl& authorizeUrl);

private:
    struct Code {
        std::string code, clientId, challenge, redirectUri, resource;
    };

    LoopbackServer m_server;
    mutable std::mutex m_mutex;
    // guarded by m_mutex:
    int m_registrationStatus = 201;
    std::optional<double> m_lifetime = 3600;
    int m_refreshStatus = 0;
    std::chrono::milliseconds m_refreshDelay{0};
    TokenAnswer m_tokenAnswer;
    bool m_deny = false;
    int m_registrations = 0;
    int m_codeExchanges = 0;
    int m_refreshGrants = 0;
    int m_issued = 0;
    std::vector<Code> m_codes;
    std::vector<std::string> m_revoked;
    std::string m_lastTokenBody;
    std::string m_validRefresh;
    std::string m_acceptedAccess;
};

} // namespace vantrel::test
