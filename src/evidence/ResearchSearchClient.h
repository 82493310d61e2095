// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "evidence/ResearchAddress.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {
class Settings;
}

namespace vantrel {

/// The bearer the sign-in component hands out: an enterprise key or an OAuth access token.
struct ResearchCredential {
    QString bearer;
    bool enterpriseKey = false;
};

/// What the search needs of the sign-in component; both answer once, on the GUI thread.
struct ResearchTokenSource {
    std::function<void(std::function<void(Result<ResearchCredential>)>)> validCredential;
    /// Refreshes the OAuth tokens after the service refused the access token.
    std::function<void(std::function<void(Result<void>)>)> refresh;
};

/**
 * Runs one literature search at the research service's Model Context Protocol endpoint: initialize, the
 * initialized notification, then one call of its "search" tool, each a POST answered by a JSON object or an
 * event stream. Event streams are read as they arrive and left as soon as the answer to the request is in,
 * so a stream the server keeps open does not hold the search. The session id the server gives on initialize
 * is sent back on the later requests of the same search; nothing is kept between searches.
 *
 * A refused access token (HTTP 401) leads to one refresh and one more search; a refused enterprise key
 * ends the search, the OAuth tokens untouched. Every request stays at the endpoint's origin (a redirect ends
 * the search, nothing resent), each answer is bounded in bytes, and each request ends by `requestDeadline`
 * (a slow service may take that long for every step of a search). An answer that is not a JSON-RPC reply to
 * the request, or a search result without its content list, is an error, never an empty result. Lives on the
 * GUI thread; answers there, once.
 */
class ResearchSearchClient : public QObject {
    Q_OBJECT

public:
    using LoopbackHttp = ResearchAddress::LoopbackHttp;

    ResearchSearchClient(QNetworkAccessManager& network, const Settings& settings, ResearchTokenSource tokens,
                         QObject* parent = nullptr, LoopbackHttp loopbackHttp = LoopbackHttp::refused,
                         std::chrono::milliseconds requestDeadline = std::chrono::seconds(60));

    /**
     * Searches `query` at the endpoint under the base address of SettingsKeys::researchMcpBaseUrl (its path
     * followed by "/mcp"), which must be https. `done` gets the answer text (empty when the service returned
     * none), or the error to show; a cancel of `token` aborts the request in flight and ends with a cancellation.
     * A refused access token (HTTP 401) is refreshed and the search run once more when `retryAfterUnauthorized`.
     */
    void search(const QString& query, bool retryAfterUnauthorized, const CancelToken& token,
                std::function<void(Result<QString>)> done);

    /// The endpoint for `mcpBaseUrl`, or none when the address is not https (nor loopback http where allowed).
    static std::optional<QUrl> endpoint(const QUrl& mcpBaseUrl, LoopbackHttp loopbackHttp);

    static QJsonObject initializeRequest();
    static QJsonObject searchRequest(const QString& query);
    /// The "text" members of the result's content items, joined by line feeds; empty without content.
    /// Cut after the last whole line within 256 Ki characters, far more than the papers a search lists.
    static QString resultText(const QJsonObject& reply);

private:
    struct Search;
    struct Step;
    void run(std::shared_ptr<Search> search);
    void post(const std::shared_ptr<Search>& search, const QJsonObject& message, std::function<void(Step)> done);

    QNetworkAccessManager& m_network;
    const Settings& m_settings;
    ResearchTokenSource m_tokens;
    LoopbackHttp m_loopbackHttp;
    std::chrono::milliseconds m_requestDeadline;
};

} // namespace vantrel
