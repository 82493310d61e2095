// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchSignIn.h"

#include "core/Async.h"
#include "core/BoundedReply.h"
#include "core/Clock.h"
#include "core/ErrorReplyReason.h"
#include "core/KeychainAccounts.h"
#include "core/Log.h"
#include "core/NetworkFailure.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/OAuthEncoding.h"
#include "evidence/ResearchAddress.h"
#include "evidence/SignInCallback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

// Signs the user in to the research service with OAuth and hands out the bearer its requests
// carry. A sign-in registers a client if none is stored, opens the browser, takes the redirect
// back through acceptCallback, exchanges its code for tokens and stores them. Keyring work runs
// through one queue, a job at a time, so a read sees the writes queued before it. Replies can
// arrive late, so two counters decide whether they still count: the attempt number for a sign-in,
// the generation for a refresh. A stored enterprise key takes precedence over the tokens.
VANTREL_LOG_CATEGORY(lcResearchSignIn, "ResearchSignIn")

namespace vantrel {

namespace {

// Bounds the silence between bytes; post() sets it beside the deadline for the whole request, so a
// trickling answer is still ended.
constexpr auto inactivityTimeout = std::chrono::seconds(60);
/// Registration and token answers are a few hundred bytes.
constexpr qint64 maxReplyBytes = 64 * 1024;
/// An error answer is shown by its first 200 characters.
constexpr qint64 maxErrorBytes = 4 * 1024;
// Shared by the registration and the authorization request, so that the client asks for no more
// than it registered for.
const QString scope = QStringLiteral("search");

// The tokens are one JSON item, so a write replaces access and refresh token together. The client
// id has its own item: a disconnect leaves it, and the next connect need not register again.
QString oauthAccount() { return QString(KeychainAccounts::consensusOAuth); }
QString clientIdAccount() { return QString(KeychainAccounts::consensusClientId); }
QString enterpriseKeyAccount() { return QString(KeychainAccounts::consensusEnterpriseKey); }

/// The reason an OAuth answer gives ("error_description", else the "error" code, else an error object's
/// "message"), as a message quotes it; empty when it names none or is not UTF-8. Never the body itself.
QString oauthReason(const QByteArray& body) {
    // The body is decoded here just to check it; the JSON parser below reads the raw bytes.
    // hasError() tells about the decoding done before it, so it must follow decode().
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return {};
    // A body that is no JSON object gives an empty object here, so both lookups fail and the
    // fallback below decides.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (const QLatin1String field : {QLatin1String("error_description"), QLatin1String("error")}) {
        // A blank or non-string value is passed over: {"error_description": " ", "error":
        // "invalid_grant"} gives "invalid_grant", while an "error" that is itself an object is
        // left to errorReplyReason().
        if (const QJsonValue value = object.value(field); value.isString() && !value.toString().trimmed().isEmpty())
            return shownReason(value.toString());
    }
    return shownReason(errorReplyReason(text).value_or(QString()));
}

/// `what` failed with `status` (none: the answer was 2xx but unusable); the service's reason when it gave one.
Error oauthStepFailed(const QString& what, std::optional<int> status, const QByteArray& body) {
    // With "token exchange", 400 and a reason shown as invalid_grant, the message reads: Consensus
    // token exchange failed (HTTP 400): “invalid_grant”. The hint to connect again follows.
    const QString reason = oauthReason(body);
    QString message = QStringLiteral("Consensus %1 failed").arg(what);
    if (status)
        message += QStringLiteral(" (HTTP %1)").arg(*status);
    // The reason is filled into its own piece and appended, with no arg() call after it, so a "%1"
    // in the service's text stays as it is.
    message += reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": \u201C%1\u201D.").arg(reason);
    return Error::failure(message + QStringLiteral(" Try connecting again in Settings \u25B8 Integrations."));
}

// A 200 or 201 gets here when the reply held no usable client id. The status is then left out,
// since "failed (HTTP 201)" would mislead.
Error registrationFailed(int status, const QByteArray& body) {
    const bool success = status == 200 || status == 201;
    return oauthStepFailed(QStringLiteral("client registration"), success ? std::nullopt : std::optional(status), body);
}

Error tokenExchangeFailed(std::optional<int> status, const QByteArray& body) {
    return oauthStepFailed(QStringLiteral("token exchange"), status, body);
}

// Tells a service never set up from a wrong address: both settings blank gives the set-up message,
// while one blank and one filled gives the https message.
Error badAddressesError(const Settings& settings) {
    if (settings.value(SettingsKeys::researchBaseUrl).trimmed().isEmpty() &&
        settings.value(SettingsKeys::researchMcpBaseUrl).trimmed().isEmpty())
        return Error::failure(ResearchAddress::notSetUp());
    return Error::failure(QStringLiteral("The research service's addresses must be https:// addresses. "
                                         "Set them in Settings \u25B8 Integrations."));
}

Error keyringWriteError() {
    return Error::failure(QStringLiteral("The sign-in could not be kept: the desktop keyring refused or did not "
                                         "answer. Unlock the keyring and connect again."));
}

Error keyringDeleteError() {
    return Error::failure(QStringLiteral("The sign-in was not removed: the desktop keyring refused or did not "
                                         "answer. Unlock the keyring and disconnect again."));
}

// Used when an enterprise key is stored but headerSafeToken() refuses it. The user is told so,
// rather than being moved silently to the OAuth tokens.
Error unusableKeyError() {
    return Error::failure(QStringLiteral("The stored Consensus enterprise key holds characters no request can carry. "
                                         "Save it again in Settings \u25B8 Integrations."));
}

// The auth method "none" registers a public client, which has no secret; the code verifier of each
// sign-in ties the token request to the browser request instead. The redirect URI must be the one
// the later requests send.
QJsonObject registrationBody() {
    return QJsonObject{
        {QStringLiteral("client_name"), QStringLiteral("Vantrel")},
        {QStringLiteral("redirect_uris"), QJsonArray{QString(SignInCallback::redirectUri)}},
        {QStringLiteral("grant_types"),
         QJsonArray{QStringLiteral("authorization_code"), QStringLiteral("refresh_token")}},
        {QStringLiteral("response_types"), QJsonArray{QStringLiteral("code")}},
        {QStringLiteral("token_endpoint_auth_method"), QStringLiteral("none")},
        {QStringLiteral("scope"), scope},
    };
}

/// What the keyring holds of the sign-in, read in one job.
struct StoredSignIn {
    std::optional<QString> enterpriseKey; ///< as stored (user's keyring, then the machine-wide store)
    // None when the item is absent or its JSON does not parse; both count as not signed in.
    std::optional<ResearchTokenSet> tokens;
    // None when absent or not fit for a header.
    std::optional<QString> clientId;
};

// Runs as a keyring job, so it works on the store it is given and touches no member of
// ResearchSignIn.
StoredSignIn readStored(const KeychainStore& keychain) {
    StoredSignIn stored;
    stored.enterpriseKey = keychain.read(enterpriseKeyAccount());
    // A blank key counts as no key, so validCredential() goes on to the tokens. A key with
    // unusable characters is kept, so that it can be reported.
    if (stored.enterpriseKey && stored.enterpriseKey->trimmed().isEmpty())
        stored.enterpriseKey.reset();
    if (const std::optional<QString> json = keychain.read(oauthAccount()))
        stored.tokens = ResearchTokenSet::fromJson(*json);
    if (const std::optional<QString> clientId = keychain.read(clientIdAccount()))
        stored.clientId = headerSafeToken(*clientId);
    return stored;
}

/// Whether the sign-in can be used and where an enterprise key is: each item read once.
ResearchSignIn::StoredCredentials readCredentials(const KeychainStore& keychain) {
    const auto present = [](const std::optional<QString>& key) { return key && !key->trimmed().isEmpty(); };
    // The two stores are asked separately because the answer tells where a key is; read() would
    // give one value without its place.
    const std::optional<QString> userKey = keychain.get(enterpriseKeyAccount());
    const std::optional<QString> machineKey = keychain.getFromSystemKeychain(enterpriseKeyAccount());
    // As readStored() sees it: a user's item, even a blank one, hides the machine-wide one.
    const bool bearerKey = userKey ? present(userKey) : present(machineKey);
    // Only the parsing is checked, not the expiry: tokens that need a refresh still count as
    // connected, and validCredential() renews them on use.
    const std::optional<QString> json = keychain.read(oauthAccount());
    const bool tokens = json && ResearchTokenSet::fromJson(*json).has_value();
    // With a blank user key, a good machine-wide key and no tokens this is {false, true, false}:
    // the machine key exists but is hidden, so there is nothing to sign requests with.
    return {present(userKey), present(machineKey), bearerKey || tokens};
}

} // namespace

// The OAuth paths are appended to `base`; `mcpBase` is sent as the "resource" the tokens are for.
// A sign-in or refresh takes both once at its start, so a settings change midway cannot mix two
// services.
struct ResearchSignIn::Addresses {
    QUrl base;
    QUrl mcpBase;
};

// The state of the one sign-in under way; m_pending is null when there is none. finishSignIn()
// takes it out and calls `done`, so `done` is answered once.
struct ResearchSignIn::Pending {
    quint64 attempt = 0;
    std::function<void(Result<void>)> done;
    Addresses addresses;
    QString clientId;
    // Sent to the browser and compared with the state of the return, which shows that the return
    // belongs to this attempt.
    QString state;
    // Stays in memory until the token request; the browser sees only the challenge derived from
    // it.
    QString verifier;
    // True only from just before the browser is opened until its return is accepted or the sign-in
    // ends. During registration and token exchange it is false, so a callback is turned away then.
    bool waitingForBrowser = false;
    // Covers the browser stage alone; the requests before and after it have their own limits in
    // post().
    QTimer timeout;
};

// An answer with a status, even 404 or 500, fills `status` and `body`; `transportError` has
// meaning only when there is no status.
struct ResearchSignIn::HttpReply {
    std::optional<int> status; ///< none when the request failed before an HTTP answer
    QByteArray body;
    Error transportError;
};

// Holds either `tokens` or `error`. refresh() deletes the stored tokens on `rejected`, so it must
// stay false for failures that may pass, such as a timeout or HTTP 503.
struct ResearchSignIn::TokenReply {
    std::optional<ResearchTokenSet> tokens;
    Error error;
    bool rejected = false; ///< the service refused the grant (HTTP 400 or 401)
};

ResearchSignIn::ResearchSignIn(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // Token expiry is reckoned and checked by this clock, and both places dereference it, so it
    // must be set before any request.
    if (!m_deps.clock)
        m_deps.clock = &Clock::system();
}

// Defined here, where Pending is a complete type, because the unique_ptr holding it needs that to
// destroy it.
ResearchSignIn::~ResearchSignIn() = default;

Error ResearchSignIn::notConnected() {
    return Error::failure(QStringLiteral("Not connected to Consensus. Connect in Settings \u25B8 Integrations."));
}

// Gives both addresses or none: a sign-in needs the OAuth base and the resource alike, so one bad
// setting stops it before any request.
std::optional<ResearchSignIn::Addresses> ResearchSignIn::addresses() const {
    const std::optional<QUrl> base =
        ResearchAddress::parse(m_deps.settings->value(SettingsKeys::researchBaseUrl), m_deps.loopbackHttp);
    const std::optional<QUrl> mcpBase =
        ResearchAddress::parse(m_deps.settings->value(SettingsKeys::researchMcpBaseUrl), m_deps.loopbackHttp);
    if (!base || !mcpBase)
        return std::nullopt;
    return Addresses{*base, *mcpBase};
}

// Queues `work` and starts it when the jobs before it are done; `done` gets its result. Because
// jobs never overlap, the order of the calls is the order of the reads and writes in the keyring.
template <class R>
void ResearchSignIn::withKeyring(std::function<R(const KeychainStore&)> work, std::function<void(R)> done) {
    m_keyringJobs.push_back([this, work = std::move(work), done = std::move(done)]() mutable {
        // The work gets its own copy of the keychain handle and no `this`; only the completion
        // below uses the object.
        runToCompletion<R>(
            this, [keychain = m_deps.keychain, work = std::move(work)] { return work(keychain); },
            [this, done = std::move(done)](R result) {
                // Called while this job is still at the front, so a withKeyring() call made inside
                // `done` sees a longer queue and just waits. nextKeyringJob() then starts it;
                // popping first would let two jobs start.
                done(std::move(result));
                nextKeyringJob();
            });
    });
    // A size of 1 means the queue was empty, so nothing else would start this job. With more, the
    // job in front leads on to it.
    if (m_keyringJobs.size() == 1)
        m_keyringJobs.front()();
}

void ResearchSignIn::nextKeyringJob() {
    m_keyringJobs.pop_front();
    if (!m_keyringJobs.empty())
        m_keyringJobs.front()();
}

void ResearchSignIn::checkConnected(std::function<void(bool)> done) {
    checkCredentials([done = std::move(done)](const StoredCredentials& stored) { done(stored.connected); });
}

// Goes through the queue like a write, so a check asked for after a sign-in queued its tokens
// reports them.
void ResearchSignIn::checkCredentials(std::function<void(StoredCredentials)> done) {
    withKeyring<StoredCredentials>(readCredentials, std::move(done));
}

// Guards callbacks that outlive their sign-in. If attempt 3 is cancelled and attempt 4 begun, a
// late reply for 3 finds 4 here and is dropped.
bool ResearchSignIn::isCurrent(quint64 attempt) const { return m_pending && m_pending->attempt == attempt; }

bool ResearchSignIn::isWaitingForBrowser() const { return m_pending && m_pending->waitingForBrowser; }

// Starts a sign-in and returns; `done` hears of its end through finishSignIn(). A second call
// while one is pending gets an error of its own and leaves the first untouched.
void ResearchSignIn::connectAccount(std::function<void(Result<void>)> done) {
    if (m_pending)
        return postTo(this, [done = std::move(done)] {
            done(Error::failure(QStringLiteral("A sign-in is already under way.")));
        });
    const std::optional<Addresses> found = addresses();
    if (!found)
        return postTo(this, [done = std::move(done), error = badAddressesError(*m_deps.settings)] { done(error); });
    m_pending = std::make_unique<Pending>();
    // Numbers are not reused within this object, which is what lets isCurrent() tell attempts
    // apart.
    m_pending->attempt = ++m_attempts;
    m_pending->done = std::move(done);
    m_pending->addresses = *found;
    const quint64 attempt = m_pending->attempt;
    ensureClientId(found->base, [this, attempt](Result<QString> clientId) {
        // After a cancel `done` has been answered and m_pending may be null or belong to another
        // attempt, so this check must come before m_pending is used.
        if (!isCurrent(attempt))
            return;
        if (!clientId)
            return finishSignIn(attempt, clientId.error());
        openBrowser(m_pending->addresses, clientId.value());
    });
}

// Answers with the stored client id, or registers a client and stores its id first. An id that is
// not header safe is treated as absent and replaced by a new registration.
void ResearchSignIn::ensureClientId(const QUrl& base, std::function<void(Result<QString>)> done) {
    withKeyring<std::optional<QString>>(
        [](const KeychainStore& keychain) -> std::optional<QString> {
            const std::optional<QString> stored = keychain.read(clientIdAccount());
            return stored ? headerSafeToken(*stored) : std::nullopt;
        },
        [this, base, done = std::move(done)](std::optional<QString> stored) mutable {
            if (stored)
                return done(*stored);
            post(ResearchAddress::append(base, QStringLiteral("/oauth/register/")), "application/json",
                 QJsonDocument(registrationBody()).toJson(QJsonDocument::Compact),
                 [this, done = std::move(done)](const HttpReply& reply) mutable {
                     if (!reply.status)
                         return done(reply.transportError);
                     // Registration creates a client, so a service may well answer 201 Created.
                     const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
                     const QJsonValue id = object.value(QStringLiteral("client_id"));
                     const std::optional<QString> clientId =
                         id.isString() ? headerSafeToken(id.toString()) : std::nullopt;
                     // A 201 whose "client_id" is the number 42 fails here too: only a header-safe
                     // string counts.
                     if ((*reply.status != 200 && *reply.status != 201) || !clientId)
                         return done(registrationFailed(*reply.status, reply.body));
                     // The attempt is not checked here, so an id registered for a sign-in
                     // cancelled meanwhile is still kept and serves the next one. The browser
                     // opens only once the write succeeded.
                     withKeyring<bool>(
                         [clientId = *clientId](const KeychainStore& keychain) {
                             return keychain.set(clientIdAccount(), clientId);
                         },
                         [clientId = *clientId, done = std::move(done)](bool stored) {
                             done(stored ? Result<QString>(clientId) : Result<QString>(keyringWriteError()));
                         });
                 });
        });
}

// Expects a current m_pending. The values it puts there are needed again by acceptCallback() to
// check the return and to build the token request.
void ResearchSignIn::openBrowser(const Addresses& addresses, const QString& clientId) {
    Pending& pending = *m_pending;
    pending.clientId = clientId;
    pending.verifier = OAuthEncoding::makeCodeVerifier();
    // The return's state is compared with this text exactly, letter case included.
    pending.state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Every reserved character of a value is escaped, so the "/" and ":" of the redirect and the resource
    // travel as data.
    const QByteArray query = OAuthEncoding::formEncodedInOrder({
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), QString(SignInCallback::redirectUri)},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("state"), pending.state},
        {QStringLiteral("code_challenge"), OAuthEncoding::codeChallenge(pending.verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("resource"), addresses.mcpBase.toString(QUrl::FullyEncoded)},
    });
    QUrl url = ResearchAddress::append(addresses.base, QStringLiteral("/oauth/authorize/"));
    // The query is already percent-encoded; strict mode takes it as such instead of trying to
    // repair it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    // The flag and the timer are set before the browser is started, so a return that comes quickly
    // is accepted and a failure to open is cleaned up by finishSignIn().
    pending.waitingForBrowser = true;
    // Copied out because a slot of the signal below may cancel the sign-in, which destroys
    // `pending`; finishSignIn() then ignores this number.
    const quint64 attempt = pending.attempt;
    pending.timeout.setSingleShot(true);
    pending.timeout.setInterval(m_deps.browserTimeout);
    QObject::connect(&pending.timeout, &QTimer::timeout, this, [this, attempt] {
        finishSignIn(attempt, Error::failure(QStringLiteral("The browser did not come back from the Consensus sign-in "
                                                            "in time, so the sign-in was stopped. Connect again.")));
    });
    pending.timeout.start();
    Q_EMIT waitingForBrowserChanged();
    // Having no opener is handled like an opener that reports failure: the sign-in ends at once
    // instead of waiting for the timeout.
    if (!m_deps.openBrowser || !m_deps.openBrowser(url))
        finishSignIn(attempt,
                     Error::failure(QStringLiteral("No web browser could be opened for the Consensus sign-in. "
                                                   "Set a default browser for this desktop and connect again.")));
}

// Does nothing when no sign-in is pending. A request in flight is not aborted; its reply fails the
// isCurrent() check later.
void ResearchSignIn::cancel() {
    if (m_pending)
        finishSignIn(m_pending->attempt, Error::cancelled());
}

// Returns true when `url` was this sign-in's own return, even if it carries a refusal that ends
// the sign-in. False means that nothing changed and the wait goes on.
bool ResearchSignIn::acceptCallback(const QString& url) {
    if (!isWaitingForBrowser() || !SignInCallback::isAddressedToSignIn(url))
        return false;
    // Any program of the desktop can open a "vantrel:" link: one that is not this sign-in's own return must
    // not end it, or a forged link would make the real return arrive too late.
    const std::optional<SignInCallback::Contents> callback = SignInCallback::parse(url);
    if (!callback || callback->state != m_pending->state) {
        qCWarning(lcResearchSignIn, "Ignored a sign-in return that is %s; still waiting for the browser",
                  callback ? "for another sign-in (its state differs)" : "not a well-formed address");
        return false;
    }
    Pending& pending = *m_pending;
    // Cleared before the code is exchanged, so the same link delivered twice is turned away the
    // second time; an authorization code is good for one use.
    pending.waitingForBrowser = false;
    pending.timeout.stop();
    Q_EMIT waitingForBrowserChanged();
    const quint64 attempt = pending.attempt;
    const Result<QString> code = SignInCallback::authorizationCode(*callback);
    // The service can return an error instead of a code, for instance when the user declines; that
    // ends the sign-in with its error.
    if (!code) {
        finishSignIn(attempt, code.error());
        return true;
    }
    // The redirect URI, client id and resource repeat those of the authorization request, and the
    // verifier must match the challenge sent there, or the service refuses the code.
    requestTokens(pending.addresses.base,
                  {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                   {QStringLiteral("code"), code.value()},
                   {QStringLiteral("redirect_uri"), QString(SignInCallback::redirectUri)},
                   {QStringLiteral("client_id"), pending.clientId},
                   {QStringLiteral("code_verifier"), pending.verifier},
                   {QStringLiteral("resource"), pending.addresses.mcpBase.toString(QUrl::FullyEncoded)}},
                  [this, attempt](const TokenReply& reply) {
                      if (!isCurrent(attempt))
                          return;
                      if (!reply.tokens)
                          return finishSignIn(attempt, reply.error);
                      // Counted up before the write is queued. A refresh that already queued its
                      // write is overwritten by the later one here, and one whose reply is still
                      // to come sees the changed number and stores nothing.
                      ++m_generation; // a refresh of the tokens before must not overwrite these
                      // The sign-in ends only after this write, so success means that the tokens
                      // are in the keyring.
                      withKeyring<bool>(
                          [json = reply.tokens->toJson()](const KeychainStore& keychain) {
                              return keychain.set(oauthAccount(), json);
                          },
                          [this, attempt](bool stored) {
                              finishSignIn(attempt, stored ? Result<void>() : Result<void>(keyringWriteError()));
                          });
                  });
    return true;
}

// The single way a sign-in ends: success, failure, timeout and cancel all come here. Whichever is
// first wins, as later calls no longer match the attempt.
void ResearchSignIn::finishSignIn(quint64 attempt, Result<void> result) {
    if (!isCurrent(attempt))
        return;
    // Taken out before the signal and `done` run, so that both see no sign-in under way and `done`
    // may call connectAccount() again at once.
    const std::unique_ptr<Pending> pending = std::move(m_pending);
    const bool wasWaiting = pending->waitingForBrowser;
    pending->timeout.stop();
    if (wasWaiting)
        Q_EMIT waitingForBrowserChanged();
    pending->done(std::move(result));
}

void ResearchSignIn::disconnectAccount(std::function<void(Result<void>)> done) {
    // Raised first, so that a refresh reply arriving during the revocation is dropped. A refresh
    // write queued earlier does no harm, since the removal is queued behind it.
    ++m_generation;
    const std::optional<Addresses> found = addresses();
    withKeyring<StoredSignIn>(readStored, [this, found, done = std::move(done)](const StoredSignIn& stored) mutable {
        // The reply is ignored on purpose: the tokens are removed locally even when the service is
        // unreachable or refuses the revocation. `done` reports only whether the keyring removed
        // them.
        const auto forget = [this, done = std::move(done)](const HttpReply&) {
            withKeyring<bool>(
                [](const KeychainStore& keychain) { return keychain.remove(oauthAccount()); },
                [done](bool removed) { done(removed ? Result<void>() : Result<void>(keyringDeleteError())); });
        };
        // With no tokens or no usable address there is nothing to send, but the item is removed
        // all the same, which also clears JSON that did not parse.
        if (!stored.tokens || !found)
            return forget(HttpReply{});
        // The refresh token is preferred, because it could still obtain new access tokens; the
        // access token stands in when there is none.
        const QString token = stored.tokens->refreshToken.value_or(stored.tokens->accessToken);
        post(ResearchAddress::append(found->base, QStringLiteral("/oauth/revoke/")),
             "application/x-www-form-urlencoded", OAuthEncoding::formEncoded({{QStringLiteral("token"), token}}),
             forget);
    });
}

// Picks the bearer in a fixed order: the enterprise key, then an access token not yet due for
// refresh, then a refreshed one. The keyring is read on each call, so a changed key takes effect
// at once.
void ResearchSignIn::validCredential(std::function<void(Result<ResearchCredential>)> done) {
    withKeyring<StoredSignIn>(readStored, [this, done = std::move(done)](const StoredSignIn& stored) mutable {
        if (stored.enterpriseKey) {
            // A stored key that cannot be sent ends in an error here; the tokens are not tried.
            const std::optional<QString> key = headerSafeToken(*stored.enterpriseKey);
            return done(key ? Result<ResearchCredential>(ResearchCredential{*key, true})
                            : Result<ResearchCredential>(unusableKeyError()));
        }
        if (!stored.tokens)
            return done(notConnected());
        if (!stored.tokens->needsRefresh(m_deps.clock->now()))
            return done(ResearchCredential{stored.tokens->accessToken, false});
        // Called from inside a keyring completion; the jobs refresh() queues wait until this one
        // has left the queue.
        refresh([done = std::move(done)](const Result<ResearchTokenSet>& refreshed) {
            done(refreshed ? Result<ResearchCredential>(ResearchCredential{refreshed.value().accessToken, false})
                           : Result<ResearchCredential>(refreshed.error()));
        });
    });
}

// Renews the tokens for all callers that ask while a refresh runs, with a single request. Services
// may replace a refresh token on use, so two requests with the same one could make the second
// fail.
void ResearchSignIn::refresh(std::function<void(Result<ResearchTokenSet>)> done) {
    m_refreshWaiters.push_back(std::move(done));
    if (m_refreshWaiters.size() > 1)
        return; // joins the refresh under way
    const std::optional<Addresses> found = addresses();
    if (!found)
        return postTo(this, [this, error = badAddressesError(*m_deps.settings)] { finishRefresh(error); });
    // Remembered before the first asynchronous step and compared when the reply is in; a
    // difference means that a disconnect or a new sign-in happened meanwhile.
    const quint64 generation = m_generation;
    // Ends a sign-in that cannot be renewed: removes the tokens and answers "not connected",
    // whether or not the removal worked.
    const auto forget = [this] {
        withKeyring<bool>([](const KeychainStore& keychain) { return keychain.remove(oauthAccount()); },
                          [this](bool) { finishRefresh(notConnected()); });
    };
    withKeyring<StoredSignIn>(readStored, [this, found, generation, forget](const StoredSignIn& stored) {
        if (!stored.tokens || !stored.tokens->refreshToken)
            return forget();
        requestTokens(found->base,
                      {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                       {QStringLiteral("refresh_token"), *stored.tokens->refreshToken},
                       {QStringLiteral("client_id"), stored.clientId.value_or(QString())},
                       {QStringLiteral("resource"), found->mcpBase.toString(QUrl::FullyEncoded)}},
                      [this, generation, forget](const TokenReply& reply) {
                          // A sign-out or a new sign-in meanwhile decides what is stored, not this refresh.
                          if (generation != m_generation)
                              return finishRefresh(notConnected());
                          // Only HTTP 400 or 401 costs the user the sign-in. After a 503 or a lost
                          // connection the tokens stay, and a later call can try again.
                          if (reply.rejected)
                              return forget();
                          if (!reply.tokens)
                              return finishRefresh(reply.error);
                          // The waiters are answered after the write, since the keyring is where
                          // the next call looks. If it fails they get the error, not tokens that
                          // would be lost.
                          withKeyring<bool>(
                              [json = reply.tokens->toJson()](const KeychainStore& keychain) {
                                  return keychain.set(oauthAccount(), json);
                              },
                              [this, tokens = *reply.tokens](bool stored) {
                                  finishRefresh(stored ? Result<ResearchTokenSet>(tokens)
                                                       : Result<ResearchTokenSet>(keyringWriteError()));
                              });
                      });
    });
}

void ResearchSignIn::finishRefresh(Result<ResearchTokenSet> result) {
    // The list is emptied before any waiter runs. A waiter that calls refresh() again thus starts
    // a new one instead of joining a list already being answered.
    for (const auto& waiter : std::exchange(m_refreshWaiters, {}))
        waiter(result);
}

// Serves both the code exchange and the refresh, which differ only in their parameters, and sorts
// the outcome into tokens, a refused grant or another failure.
void ResearchSignIn::requestTokens(const QUrl& base, const std::map<QString, QString>& parameters,
                                   std::function<void(TokenReply)> done) {
    post(ResearchAddress::append(base, QStringLiteral("/oauth/token/")), "application/x-www-form-urlencoded",
         OAuthEncoding::formEncoded(parameters), [this, done = std::move(done)](const HttpReply& reply) {
             if (!reply.status)
                 return done(TokenReply{std::nullopt, reply.transportError, false});
             const int status = *reply.status;
             // Only 200 counts here, unlike registration, which also takes 201. A 401 gives
             // `rejected` true, a 500 gives it false.
             if (status != 200)
                 return done(
                     TokenReply{std::nullopt, tokenExchangeFailed(status, reply.body), status == 400 || status == 401});
             // The time of arrival is passed in as the start from which the reply's lifetime is
             // reckoned.
             std::optional<ResearchTokenSet> tokens = ResearchTokenSet::fromTokenReply(reply.body, m_deps.clock->now());
             if (!tokens) // the body may hold a token, so it is not shown
                 return done(TokenReply{std::nullopt, tokenExchangeFailed(std::nullopt, {}), false});
             done(TokenReply{std::move(tokens), {}, false});
         });
}

// Sends one bounded request. `done` gets either a status with the body or a transport error
// already worded for the user.
void ResearchSignIn::post(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                          std::function<void(HttpReply)> done) {
    // Codes, verifiers and tokens travel in these bodies: they go to the configured address or nowhere.
    QNetworkRequest request(url);
    BoundedReply::bindToOrigin(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = m_deps.network->post(request, body);
    BoundedReply::Limits limits;
    limits.maxBytes = maxReplyBytes;
    limits.maxErrorBytes = maxErrorBytes;
    limits.inactivity = inactivityTimeout;
    limits.deadline = m_deps.requestDeadline;
    BoundedReply* bounded = BoundedReply::attach(reply, limits);
    // With `this` as the context, the handler is dropped if the object goes first, so the
    // callbacks holding `this` do not run on a destroyed object.
    QObject::connect(reply, &QNetworkReply::finished, this, [reply, bounded, done = std::move(done)] {
        reply->deleteLater();
        // Looked at before the status: an answer stopped for its size or a redirect can still
        // carry a status, and would otherwise pass for a complete reply.
        if (const std::optional<BoundedReply::Refusal>& refusal = bounded->refusal()) {
            const QString next = refusal->kind == BoundedReply::Refusal::Kind::redirected
                                     ? QStringLiteral(" Check its addresses in Settings \u25B8 Integrations.")
                                     : QStringLiteral(" Try again later.");
            return done(HttpReply{
                std::nullopt,
                {},
                Error::failure(refusal->message(QStringLiteral("The research service")) + next, refusal->detail)});
        }
        // Qt reports 4xx and 5xx answers as errors too, yet sets this attribute. Testing it
        // instead of error() lets the callers read the service's reason from the body.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            return done(HttpReply{status.toInt(), bounded->read(), {}});
        const Error failure = networkFailure(*reply, QStringLiteral("The research service"));
        // The advice to try later is added only when the failure text does not already say what to
        // do.
        done(HttpReply{std::nullopt,
                       {},
                       Error::failure(failure.message +
                                          (namesTheNextStep(*reply) ? QString() : QStringLiteral(" Try again later.")),
                                      failure.detail)});
    });
}

ResearchTokenSource ResearchSignIn::tokenSource() {
    // The functions handed out can outlive this object; the QPointer turns null then, and the call
    // is answered with "not connected".
    const QPointer<ResearchSignIn> self(this);
    return ResearchTokenSource{
        [self](std::function<void(Result<ResearchCredential>)> done) {
            if (!self)
                return done(notConnected());
            self->validCredential(std::move(done));
        },
        [self](std::function<void(Result<void>)> done) {
            if (!self)
                return done(notConnected());
            // Passes on only whether the refresh worked; the new access token is fetched by asking
            // validCredential again.
            self->refresh([done = std::move(done)](const Result<ResearchTokenSet>& refreshed) {
                done(refreshed ? Result<void>() : Result<void>(refreshed.error()));
            });
        },
    };
}

} // namespace vantrel
