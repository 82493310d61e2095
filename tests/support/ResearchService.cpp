// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ResearchService.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>
#include <httplib.h>

namespace vantrel::test {

namespace {

// Plays a research service with OAuth sign-in over local HTTP, so that a client can go through the
// whole exchange. Registration hands out a client id, the authorize route redirects with a code,
// the token route trades that code or a refresh token for a new pair, and the research route takes
// only the newest access token. The handlers run on the HTTP server's threads while a test sets
// behaviour and reads counters from its own, so the shared state is guarded by `m_mutex`.
const std::string redirectUri = "vantrel://oauth/consensus";

std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

/// A form body's value of `name`, decoded.
std::string formValue(const std::string& body, const char* name) {
    // A field that is missing reads as an empty string. QUrlQuery decodes percent sequences but
    // leaves a "+" as it is, so a space must arrive as %20.
    const QUrlQuery form(QString::fromStdString(body));
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
}

// Returns nothing, so a handler can write `return refuse(...)` to answer and leave in one step.
void refuse(httplib::Response& response, int status, const char* error) {
    response.status = status;
    response.set_content(json({{QStringLiteral("error"), QString::fromLatin1(error)}}), "application/json");
}

} // namespace

// The paths are matched whole, including the final slash of the OAuth ones.
ResearchService::ResearchService() {
    httplib::Server& server = m_server.server();
    server.Post("/oauth/register/", [this](const httplib::Request& request, httplib::Response& response) {
        m_server.seen(request);
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        std::lock_guard lock(m_mutex);
        // Counts refused attempts as well, and the number goes into the client id: after one
        // refusal, the next registration becomes client-2.
        ++m_registrations;
        const bool wellFormed =
            body.value(QStringLiteral("redirect_uris")).toArray() == QJsonArray{QString::fromStdString(redirectUri)} &&
            body.value(QStringLiteral("token_endpoint_auth_method")) == QStringLiteral("none");
        // A malformed request gets 400 whatever status is set. A well-formed one is refused with
        // the set status unless that is 200 or 201.
        if (!wellFormed || (m_registrationStatus != 200 && m_registrationStatus != 201))
            return refuse(response, wellFormed ? m_registrationStatus : 400, "invalid_client_metadata");
        response.status = m_registrationStatus;
        response.set_content(json({{QStringLiteral("client_id"), QStringLiteral("client-%1").arg(m_registrations)}}),
                             "application/json");
    });

    server.Get("/oauth/authorize/", [this](const httplib::Request& request, httplib::Response& response) {
        m_server.seen(request);
        const auto param = [&request](const char* name) { return request.get_param_value(name); };
        std::lock_guard lock(m_mutex);
        // An S256 challenge is a SHA-256 hash of 32 bytes in unpadded base64url, which is 43
        // characters long.
        if (param("redirect_uri") != redirectUri || param("response_type") != "code" ||
            param("code_challenge_method") != "S256" || param("code_challenge").size() != 43)
            return refuse(response, 400, "invalid_request");
        QUrlQuery callback;
        if (m_deny) {
            callback.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        } else {
            const std::string code = "code-" + std::to_string(m_codes.size() + 1);
            // The code is kept together with what it was asked for, so that the token route can
            // demand the same client, redirect address and resource, and a verifier that fits the
            // challenge.
            m_codes.push_back(
                {code, param("client_id"), param("code_challenge"), param("redirect_uri"), param("resource")});
            callback.addQueryItem(QStringLiteral("code"), QString::fromStdString(code));
        }
        // Sent back on a denial too, since the client needs it to match the callback to its
        // request.
        callback.addQueryItem(QStringLiteral("state"), QString::fromStdString(param("state")));
        response.status = 302;
        response.set_header("Location", redirectUri + "?" + callback.query(QUrl::FullyEncoded).toStdString());
    });

    server.Post("/oauth/token/", [this](const httplib::Request& request, httplib::Response& response) {
        m_server.seen(request);
        const std::string grant = formValue(request.body, "grant_type");
        std::chrono::milliseconds delay{0};
        TokenAnswer answer;
        {
            // The body is recorded and the refresh counted before anything can refuse the request,
            // so failed refreshes show up as well. Answer and delay are copied out to be used
            // without the lock.
            std::lock_guard lock(m_mutex);
            m_lastTokenBody = request.body;
            answer = m_tokenAnswer;
            if (grant == "refresh_token") {
                ++m_refreshGrants;
                delay = m_refreshDelay;
            }
        }
        // A set answer replaces the whole grant: no code is used up and no token changes.
        if (answer)
            return answer(m_server, response);
        // Waits without the lock, so other requests and the test's own calls go on meanwhile. If
        // the pause returns false, the handler ends without issuing tokens.
        if (delay.count() > 0 && !m_server.pause(delay))
            return;
        // Refresh status, valid token and lifetime are read only now, so a change made during the
        // delay counts for this request.
        std::lock_guard lock(m_mutex);
        if (grant == "authorization_code") {
            const auto code = std::find_if(m_codes.begin(), m_codes.end(), [&](const Code& issued) {
                return issued.code == formValue(request.body, "code");
            });
            if (code == m_codes.end())
                return refuse(response, 400, "invalid_grant");
            // Copied because the erase invalidates the iterator. The code is gone before the
            // checks below, so an exchange with a wrong verifier cannot be repeated with the right
            // one.
            const Code issued = *code;
            m_codes.erase(code); // a code is good once
            const QByteArray verifier = QByteArray::fromStdString(formValue(request.body, "code_verifier"));
            // Recomputes the challenge from the verifier, which only the client that started the
            // sign-in knows.
            const std::string challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                              .toStdString();
            if (challenge != issued.challenge || formValue(request.body, "client_id") != issued.clientId ||
                formValue(request.body, "redirect_uri") != issued.redirectUri ||
                formValue(request.body, "resource") != issued.resource)
                return refuse(response, 400, "invalid_grant");
            ++m_codeExchanges;
        } else if (grant == "refresh_token") {
            if (m_refreshStatus != 0)
                return refuse(response, m_refreshStatus, "server_error");
            // The test for empty matters after a revocation: a request without a refresh token
            // would otherwise equal the cleared value and pass.
            if (m_validRefresh.empty() || formValue(request.body, "refresh_token") != m_validRefresh)
                return refuse(response, 400, "invalid_grant");
        } else {
            return refuse(response, 400, "unsupported_grant_type");
        }
        // One counter numbers both tokens: the first grant gives access-1 and refresh-1, the next
        // access-2 and refresh-2, and from then on the first pair is refused.
        ++m_issued;
        m_acceptedAccess = "access-" + std::to_string(m_issued);
        m_validRefresh = "refresh-" + std::to_string(m_issued); // the one used before is no longer good
        QJsonObject tokens{{QStringLiteral("access_token"), QString::fromStdString(m_acceptedAccess)},
                           {QStringLiteral("refresh_token"), QString::fromStdString(m_validRefresh)},
                           {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
        // With no lifetime set, expires_in is left out altogether, and the client has to cope
        // without an expiry.
        if (m_lifetime)
            tokens.insert(QStringLiteral("expires_in"), *m_lifetime);
        response.set_content(json(tokens), "application/json");
    });

    server.Post("/oauth/revoke/", [this](const httplib::Request& request, httplib::Response& response) {
        m_server.seen(request);
        std::lock_guard lock(m_mutex);
        // Any token is recorded and answered with 200, known or not. Revoking the current refresh
        // token ends refreshing, but the access token goes on working.
        m_revoked.push_back(formValue(request.body, "token"));
        if (m_revoked.back() == m_validRefresh)
            m_validRefresh.clear();
        response.status = 200;
    });

    server.Post("/research/mcp", [this](const httplib::Request& request, httplib::Response& response) {
        m_server.seen(request);
        {
            // The lock covers only the token check. An empty `m_acceptedAccess` means that no
            // token is accepted, not that an empty one is.
            std::lock_guard lock(m_mutex);
            if (m_acceptedAccess.empty() || request.get_header_value("Authorization") != "Bearer " + m_acceptedAccess)
                return refuse(response, 401, "invalid_token");
        }
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        // In JSON-RPC a message without an id is a notification, which gets no result. A body that
        // does not parse becomes an empty object and ends here too.
        if (!message.contains(QStringLiteral("id"))) {
            response.status = 202;
            return;
        }
        // Methods other than tools/call are answered with an empty result object.
        QJsonObject result;
        if (message.value(QStringLiteral("method")) == QStringLiteral("tools/call")) {
            const QString query = message.value(QStringLiteral("params"))
                                      .toObject()
                                      .value(QStringLiteral("arguments"))
                                      .toObject()
                                      .value(QStringLiteral("query"))
                                      .toString();
            result.insert(QStringLiteral("content"),
                          QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                 {QStringLiteral("text"), QStringLiteral("Paper for ") + query}}});
        }
        response.set_content(json({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                   {QStringLiteral("id"), message.value(QStringLiteral("id"))},
                                   {QStringLiteral("result"), result}}),
                             "application/json");
    });
}

// Leaves the refresh token valid, so a client can be seen to get a 401, refresh and carry on.
void ResearchService::refuseIssuedAccessTokens() {
    std::lock_guard lock(m_mutex);
    m_acceptedAccess.clear();
}

// Stands in for the browser: asks for the authorize address and returns where it redirects,
// without following it, which httplib does not do by default. A denied sign-in still yields a
// callback, with an error in it; a refused request yields nothing.
std::optional<QString> ResearchService::callbackFor(const QUrl& authorizeUrl) {
    httplib::Client client(authorizeUrl.host().toStdString(), authorizeUrl.port());
    const httplib::Result result = client.Get(
        authorizeUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString());
    if (!result || result->status != 302 || !result->has_header("Location"))
        return std::nullopt;
    return QString::fromStdString(result->get_header_value("Location"));
}

void ResearchService::setRegistrationStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_registrationStatus = status;
}

// Applies to tokens issued from now on; no expiry is enforced here, the client is merely told.
void ResearchService::setTokenLifetime(std::optional<double> seconds) {
    std::lock_guard lock(m_mutex);
    m_lifetime = seconds;
}

void ResearchService::setTokenAnswer(TokenAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_tokenAnswer = std::move(answer);
}

// 0 restores normal refreshing; any other value is sent as the status of each refresh.
void ResearchService::setRefreshStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_refreshStatus = status;
}

void ResearchService::setRefreshDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_refreshDelay = delay;
}

void ResearchService::setDenySignIn(bool deny) {
    std::lock_guard lock(m_mutex);
    m_deny = deny;
}

int ResearchService::registrations() const {
    std::lock_guard lock(m_mutex);
    return m_registrations;
}

// Goes up only when all checks of a code have passed, unlike `refreshGrants`, which counts
// requests.
int ResearchService::codeExchanges() const {
    std::lock_guard lock(m_mutex);
    return m_codeExchanges;
}

int ResearchService::refreshGrants() const {
    std::lock_guard lock(m_mutex);
    return m_refreshGrants;
}

std::vector<std::string> ResearchService::revokedTokens() const {
    std::lock_guard lock(m_mutex);
    return m_revoked;
}

std::string ResearchService::lastTokenBody() const {
    std::lock_guard lock(m_mutex);
    return m_lastTokenBody;
}

} // namespace vantrel::test
