// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "evidence/ResearchAddress.h"
#include "evidence/ResearchSearchClient.h"
#include "evidence/ResearchTokenSet.h"
#include "store/KeychainStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vantrel {

class Clock;
class Settings;

/**
 * The clinician's account at the research service: browser sign-in (OAuth authorization code with PKCE, the
 * application registered once as a public client), the tokens kept in the keyring and refreshed shortly
 * before they expire, and sign-out with revocation. An enterprise key in the keyring, when there is one,
 * is the bearer instead of any token.
 *
 * The sign-in page opens in the system browser, which returns to the "vantrel:" redirect URI; the desktop
 * hands that link to the running application, which passes it to acceptCallback(). A callback counts only
 * while a sign-in waits for the browser, only when it starts with the exact redirect URI and only when it
 * carries the state sent; any other is ignored (and logged) and the sign-in goes on waiting for its own. The
 * code is exchanged together with the PKCE verifier. The browser cannot tell when it is closed, so a waiting
 * sign-in ends by cancel() or after the time-out.
 *
 * Refreshes: one at a time, every caller that asks meanwhile gets its outcome. The stored tokens are deleted
 * only when the service refuses the grant (HTTP 400 or 401); a lost connection, a time-out or another answer
 * fails the refresh and keeps them. A keyring write that fails is reported, never taken as done.
 *
 * GUI thread only; the keyring is reached on the thread pool, one call after the other, never blocking the
 * caller. Every operation answers once, on the GUI thread.
 */
class ResearchSignIn : public QObject {
    Q_OBJECT

public:
    /// Opens `url` in the user's browser; false when no browser could be started.
    using OpenBrowser = std::function<bool(const QUrl& url)>;

    struct Dependencies {
        QNetworkAccessManager* network = nullptr;
        /// Where the two base addresses are read, on every operation.
        const Settings* settings = nullptr;
        KeychainStore keychain;
        OpenBrowser openBrowser;
        const Clock* clock = nullptr; ///< the wall clock when none
        ResearchAddress::LoopbackHttp loopbackHttp = ResearchAddress::LoopbackHttp::refused;
        /// How long a sign-in waits for the browser to come back.
        std::chrono::milliseconds browserTimeout = std::chrono::minutes(10);
        /// How long one request to the service may take in all, however steadily it answers.
        std::chrono::milliseconds requestDeadline = std::chrono::seconds(60);
    };

    explicit ResearchSignIn(Dependencies dependencies, QObject* parent = nullptr);
    ~ResearchSignIn() override;

    /// What the keyring and the machine-wide store hold of the sign-in.
    struct StoredCredentials {
        bool userKey = false;    ///< a non-blank enterprise key in the user's keyring
        bool machineKey = false; ///< a non-blank enterprise key in the machine-wide store
        bool connected = false;  ///< what checkConnected() answers
    };

    /// Whether the service can be used: an enterprise key or a token set is stored (expired or not).
    void checkConnected(std::function<void(bool)> done);
    /// checkConnected(), telling also where an enterprise key is stored.
    void checkCredentials(std::function<void(StoredCredentials)> done);

    /**
     * Signs in through the browser and stores the tokens. Refused while another sign-in is under way.
     * Ends with a cancellation after cancel(), with a failure after the time-out or any failed step; the
     * stored tokens change only when it succeeds.
     */
    void connectAccount(std::function<void(Result<void>)> done);
    /// The sign-in page is open and the sign-in waits for the browser's callback.
    bool isWaitingForBrowser() const;
    /// Ends the sign-in under way, if any, with a cancellation.
    void cancel();
    /// Takes a callback link from the browser; false when it is not one, not the waiting sign-in's own (its
    /// state differs) or no sign-in waits for it.
    bool acceptCallback(const QString& url);

    /// Revokes the stored token at the service (its answer does not matter) and deletes the stored tokens;
    /// the client registration and the enterprise key stay. Fails only when the keyring could not delete.
    void disconnectAccount(std::function<void(Result<void>)> done);

    /// The bearer for the next request: the enterprise key, the stored access token, or a refreshed one.
    void validCredential(std::function<void(Result<ResearchCredential>)> done);
    /// Runs the refresh grant, or joins the one under way, and stores the new tokens.
    void refresh(std::function<void(Result<ResearchTokenSet>)> done);

    /// The search client's view of this sign-in; safe to keep after the sign-in is gone (it then answers
    /// "not connected").
    ResearchTokenSource tokenSource();

    static Error notConnected();

Q_SIGNALS:
    /// isWaitingForBrowser() changed.
    void waitingForBrowserChanged();

private:
    struct Addresses;
    struct Pending;
    struct HttpReply;
    struct TokenReply;

    std::optional<Addresses> addresses() const;
    void ensureClientId(const QUrl& base, std::function<void(Result<QString>)> done);
    void openBrowser(const Addresses& addresses, const QString& clientId);
    void finishSignIn(quint64 attempt, Result<void> result);
    bool isCurrent(quint64 attempt) const;

    void post(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
              std::function<void(HttpReply)> done);
    void requestTokens(const QUrl& base, const std::map<QString, QString>& parameters,
                       std::function<void(TokenReply)> done);
    void finishRefresh(Result<ResearchTokenSet> result);

    /// Runs `work` with the keyring on the thread pool after every keyring job queued before it.
    template <class R>
    void withKeyring(std::function<R(const KeychainStore&)> work, std::function<void(R)> done);
    void nextKeyringJob();

    Dependencies m_deps;
    std::unique_ptr<Pending> m_pending;
    quint64 m_attempts = 0;
    /// Counts sign-ins and sign-outs, so a refresh that ends after one does not store its tokens.
    quint64 m_generation = 0;
    std::vector<std::function<void(Result<ResearchTokenSet>)>> m_refreshWaiters;
    std::deque<std::function<void()>> m_keyringJobs; ///< the front one runs
};

} // namespace vantrel
