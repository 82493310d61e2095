// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessMemory.h"
#include "core/BoundedNetwork.h"
#include "core/Clock.h"
#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/OAuthEncoding.h"
#include "evidence/ResearchSearchClient.h"
#include "evidence/ResearchSignIn.h"
#include "evidence/SignInCallback.h"
#include "platform/SingleInstance.h"
#include "support/LoopbackServer.h"
#include "support/ResearchService.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <httplib.h>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

/// What the test browser does with the sign-in page it is asked to open.
enum class Browser {
    followsRedirect, ///< loads the page and hands the address it redirects to back in this process
    secondProcess,   ///< loads the page and starts the application with that address, as the desktop does
    staysOpen,       ///< shows the page and never comes back
    cannotStart,     ///< no browser could be started
};

/// Runs `start` and waits for the one answer it gives.
template <class T>
std::optional<T> answerOf(const std::function<void(std::function<void(T)>)>& start, int timeoutMs = 20000) {
    // Nullopt means that nothing answered in time, so callers can tell a silent operation from one
    // that answered with a failure.
    std::optional<T> answer;
    start([&answer](T value) { answer.emplace(std::move(value)); });
    // The wait runs the event loop, which timers, sockets and posted calls need in order to be
    // delivered. An answer given directly inside start() also counts, because the condition is
    // checked before waiting.
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, timeoutMs))
        return std::nullopt;
    return answer;
}

// init() sets the manual clock to this moment, so expiry times can be compared exactly: a token
// issued here for 3600 s expires at 10:00:00 UTC.
const QDateTime startTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

/// How a hostile token endpoint answers the code exchange.
enum class TokenPeer {
    redirectAway,           ///< 307 to another server's token endpoint
    redirectHome,           ///< 307 to its own token endpoint
    endlessError,           ///< HTTP 400 whose body never ends
    endlessSignIn,          ///< HTTP 401 with its challenge header, whose body never ends
    endlessBareSignIn,      ///< the same without the challenge header
    endlessProxySignIn,     ///< HTTP 407 with its challenge header, whose body never ends
    endlessBareProxySignIn, ///< the same without the challenge header
    pastBudget,             ///< a valid token reply one byte past the client's budget
    endless,                ///< HTTP 200 whose body never ends
    drip,                   ///< a valid token reply, one byte every 100 ms
    manyMembers,            ///< a valid token reply with thousands of other members, within the budget
};

/// The sign-in's budget for a token answer, which the rows pass by a byte.
constexpr size_t tokenBudget = 64 * 1024;

// Builds a valid token reply of a chosen size. The padding is trailing spaces, which JSON allows
// after the value, so a reply can cross a size limit and still be well formed.
std::string tokenReply(size_t paddedTo = 0) {
    std::string reply = R"({"access_token":"other-access","refresh_token":"other-refresh","expires_in":3600})";
    // The comparison comes before the subtraction because both sizes are unsigned: with the
    // default 0, paddedTo - reply.size() would wrap round to a huge count.
    return reply + std::string(paddedTo > reply.size() ? paddedTo - reply.size() : 0, ' ');
}

} // namespace

using Pairs = QList<std::pair<QString, QString>>;

// The test tables below store these types in their columns, and addColumn and QFETCH need them to
// be known to Qt's meta-type system.
Q_DECLARE_METATYPE(Browser)
Q_DECLARE_METATYPE(TokenPeer)
Q_DECLARE_METATYPE(std::optional<double>)

// Runs against the Secret Service of the test services (a private, unlocked gnome-keyring), under a keyring
// service of this process's own so parallel tests never share items.
class TestResearchSignIn : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Separate from the settings folder because it becomes XDG_RUNTIME_DIR for this process and
    // for the application it starts. As a member it lasts for the whole run.
    QTemporaryDir m_runtime;
    // The sign-in gets plain pointers to the settings, the network and the clock. They are
    // declared before m_signIn, so they are destroyed after it.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::ResearchService> m_service;
    BoundedNetwork m_network;
    // The process id in the name separates parallel runs. Within one run the tests share this
    // store, so init() empties it.
    KeychainStore m_keychain{QStringLiteral("com.vantrel.test.signin.%1").arg(QCoreApplication::applicationPid())};
    // Drives token expiry, which tests shift with set(). The browser timeout and the request
    // deadline run in real time instead: the tests for them use short durations and leave this
    // clock alone.
    ManualClock m_clock{startTime};
    // Read when a page is opened rather than when the sign-in is built, so a test can change it
    // after init().
    Browser m_browser = Browser::followsRedirect;
    // The addresses the sign-in asked to open, in order. Tests take the state value from here to
    // build callbacks that match or narrowly miss.
    QList<QUrl> m_opened;
    std::unique_ptr<ResearchSignIn> m_signIn;
    // Set just for the row that starts a second process; elsewhere it stays null.
    std::unique_ptr<SingleInstance> m_instance;

    // Builds a sign-in over the fixture's parts. The default browser timeout of 10 s is shorter
    // than the 20 s answerOf() waits, so a browser that stays away is reported by the sign-in
    // itself and not as "no answer". Tests of time limits build their own with shorter values.
    std::unique_ptr<ResearchSignIn> makeSignIn(std::chrono::milliseconds browserTimeout = 10s,
                                               std::chrono::milliseconds requestDeadline = 60s) {
        ResearchSignIn::Dependencies deps;
        deps.network = &m_network;
        deps.settings = m_settings.get();
        deps.keychain = m_keychain;
        deps.clock = &m_clock;
        deps.loopbackHttp = ResearchAddress::LoopbackHttp::allowed;
        deps.browserTimeout = browserTimeout;
        deps.requestDeadline = requestDeadline;
        deps.openBrowser = [this](const QUrl& url) { return openBrowser(url); };
        return std::make_unique<ResearchSignIn>(std::move(deps));
    }

    // Stands in for the desktop's browser. The result says whether a browser started, not whether
    // the sign-in will succeed, so a page that leads nowhere still returns true.
    bool openBrowser(const QUrl& url) {
        // Recorded before the mode is looked at, so an attempt that fails to start a browser is
        // also counted.
        m_opened.append(url);
        if (m_browser == Browser::cannotStart)
            return false;
        if (m_browser == Browser::staysOpen)
            return true;
        // Plays the user's part: it visits the page and yields the address the service redirects
        // to. Without such an address this behaves like staysOpen, and the sign-in has to end by
        // its own timeout.
        const std::optional<QString> callback = test::ResearchService::callbackFor(url);
        if (!callback)
            return true;
        if (m_browser == Browser::followsRedirect) {
            // Posted instead of called directly, so that openBrowser() can return to the sign-in
            // before the callback reaches it. The address is captured by value because this
            // function's local is gone by then.
            postTo(this, [this, callback] { m_signIn->acceptCallback(*callback); });
            return true;
        }
        // The desktop starts the application with the link; the running one (this test) takes it over the
        // local socket, and the new process ends.
        auto* process = new QProcess(this);
        // The process object deletes itself when the application ends. Its parent, the test
        // object, covers the case where it does not end earlier.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // start() does not wait for the program, which leaves this process's event loop free to
        // take the link over the socket.
        process->start(QStringLiteral(VANTREL_APP_PATH), {*callback});
        return true;
    }

    // Runs one whole sign-in to its result, with openBrowser() answering on the way. A sign-in
    // that gives no result becomes an ordinary failure, so tests can check ok() and the message
    // alike.
    Result<void> connectAccount() {
        return answerOf<Result<void>>([this](auto done) { m_signIn->connectAccount(std::move(done)); })
            .value_or(Error::failure(QStringLiteral("no answer")));
    }

    // Reads the keychain directly instead of asking the sign-in, so tests see what was really
    // stored. An entry that cannot be decoded yields nullopt, just like a missing one.
    std::optional<ResearchTokenSet> storedTokens() const {
        const std::optional<QString> json = m_keychain.get(QString(KeychainAccounts::consensusOAuth));
        return json ? ResearchTokenSet::fromJson(*json) : std::nullopt;
    }

    // Puts tokens in place without a sign-in, for states the service would not hand out, such as
    // an access token with no refresh token.
    void storeTokens(const ResearchTokenSet& tokens) {
        QVERIFY(m_keychain.set(QString(KeychainAccounts::consensusOAuth), tokens.toJson()));
    }

    // Asks for the credential a request would use. This may refresh the tokens first, so tests
    // also compare the service's count of refresh grants.
    Result<ResearchCredential> credential() {
        return answerOf<Result<ResearchCredential>>([this](auto done) { m_signIn->validCredential(std::move(done)); })
            .value_or(Error::failure(QStringLiteral("no answer")));
    }

    // Asks the sign-in itself, as a counterpart to storedTokens(), which looks at the keychain. No
    // answer in time counts as not connected.
    bool isConnected() {
        return answerOf<bool>([this](auto done) { m_signIn->checkConnected(std::move(done)); }).value_or(false);
    }

private Q_SLOTS:
    void initTestCase() {
        // A runtime folder of its own: the application started as the second process must find this test,
        // not another one running at the same time.
        QVERIFY(m_runtime.isValid());
        // Access for the owner alone is what the desktop conventions require of a runtime folder.
        QFile::setPermissions(m_runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Must be set before a SingleInstance is made or the application is started: the child
        // process inherits the environment, and that is how both arrive at the same folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // Runs before each test function and, for tests with a table, before each row, so no row sees
    // tokens, counters or clock changes left by the one before.
    void init() {
        // The name holds the test function but not the row, so rows of one test reuse a file. That
        // is why both service addresses are written again below.
        m_settings = std::make_unique<Settings>(
            m_folder.filePath(QStringLiteral("settings-%1.ini").arg(QTest::currentTestFunction())));
        m_service = std::make_unique<test::ResearchService>();
        QVERIFY(m_service->start());
        // The addresses are taken after start(), once the service is listening.
        m_settings->setValue(SettingsKeys::researchBaseUrl, m_service->base());
        m_settings->setValue(SettingsKeys::researchMcpBaseUrl, m_service->mcpBase());
        // The keychain outlives each test, so all three entries are removed here. The check needs
        // remove() to report success for an entry that does not exist too, as in the first test.
        for (const auto account : {KeychainAccounts::consensusOAuth, KeychainAccounts::consensusClientId,
                                   KeychainAccounts::consensusEnterpriseKey})
            QVERIFY(m_keychain.remove(QString(account)));
        m_browser = Browser::followsRedirect;
        m_opened.clear();
        m_clock.set(startTime);
        // Built last, when the settings, the service addresses and an empty keychain are in place.
        // Some tests replace it with one that has shorter limits.
        m_signIn = makeSignIn();
    }

    // The order matters: the instance's receiver calls m_signIn, so it goes first, and the sign-in
    // goes before the service it talks to. Tests that already dropped the service are fine, since
    // resetting an empty pointer does nothing.
    void cleanup() {
        m_instance.reset();
        m_signIn.reset();
        m_service.reset();
    }

    // Checks the verifier encoding and the challenge against known values, then the shape of
    // generated verifiers. 32 octets are 256 bits, and at 6 bits a character that makes 43
    // characters without padding.
    void pkceFollowsTheRfcExample() {
        // RFC 7636, appendix B.
        const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
                                        22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
        // The size is passed explicitly because the octets are raw binary without a terminating
        // zero.
        const QByteArray verifier = OAuthEncoding::base64Url(QByteArrayView(octets, sizeof(octets)));
        QCOMPARE(verifier, QByteArray("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
        QCOMPARE(OAuthEncoding::codeChallenge(QString::fromLatin1(verifier)),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

        const QString first = OAuthEncoding::makeCodeVerifier();
        QCOMPARE(first.size(), 43);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(first).hasMatch());
        // Two calls must differ, since a verifier that repeats would no longer tie a code to one
        // sign-in.
        QVERIFY(first != OAuthEncoding::makeCodeVerifier());
    }

    // Each row gives one list of pairs and the body expected from both encoders, one sorting by
    // name and one keeping the order given.
    void formEncoding_data() {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("inOrder"); // the pairs' own order kept
        QTest::newRow("sorted by name, addresses escaped")
            << Pairs{{QStringLiteral("resource"), QStringLiteral("https://mcp.example.org")},
                     {QStringLiteral("code"), QStringLiteral("abc")},
                     {QStringLiteral("redirect_uri"), QStringLiteral("vantrel://oauth/consensus")},
                     {QStringLiteral("client_id"), QStringLiteral("c1")}}
            << QByteArray("client_id=c1&code=abc&redirect_uri=vantrel%3A%2F%2Foauth%2Fconsensus&"
                          "resource=https%3A%2F%2Fmcp.example.org")
            << QByteArray("resource=https%3A%2F%2Fmcp.example.org&code=abc&"
                          "redirect_uri=vantrel%3A%2F%2Foauth%2Fconsensus&client_id=c1");
        QTest::newRow("unreserved kept, the rest escaped as UTF-8")
            << Pairs{{QStringLiteral("token"), QStringLiteral("a-b.c_d~e f+g&h=i\u00e9")}}
            << QByteArray("token=a-b.c_d~e%20f%2Bg%26h%3Di%C3%A9")
            << QByteArray("token=a-b.c_d~e%20f%2Bg%26h%3Di%C3%A9");
        // A null value still produces the name and the equals sign; the pair is not dropped.
        QTest::newRow("empty value") << Pairs{{QStringLiteral("client_id"), QString()}} << QByteArray("client_id=")
                                     << QByteArray("client_id=");
    }

    void formEncoding() {
        QFETCH(Pairs, pairs);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, inOrder);
        // The sorting comes from std::map, which orders its keys and holds each name once. The
        // encoder below takes the list itself and so keeps the caller's order.
        QCOMPARE(OAuthEncoding::formEncoded(std::map<QString, QString>(pairs.begin(), pairs.end())), body);
        QCOMPARE(OAuthEncoding::formEncodedInOrder(pairs), inOrder);
    }

    // The rows separate three questions: whether a link is meant for the sign-in at all, whether
    // it parses, and whether its contents yield a code. A link can pass the first and fail the
    // second.
    void callbackParsing_data() {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<bool>("addressed");
        QTest::addColumn<QString>("contents"); // what parse() found, "none" when it refused the link
        QTest::addColumn<QString>("outcome");  // the code, or the failure's message
        const QString failed = QStringLiteral("Consensus authorization failed: ");
        // The code arrives percent-encoded and is decoded once: c%2F1 becomes c/1.
        QTest::newRow("code and state") << "vantrel://oauth/consensus?code=c%2F1&state=S-1" << true
                                        << "state S-1, code c/1, error -"
                                        << "c/1";
        // For a repeated item the first value wins, so appending a second code or state to a link
        // changes nothing.
        QTest::newRow("first items count")
            << "vantrel://oauth/consensus?state=S-1&code=a&code=b&state=x" << true << "state S-1, code a, error -"
            << "a";
        // The code is returned even though no state came with it. Comparing the state is not part
        // of authorizationCode(); acceptCallback() turns such links away, as
        // takesOnlyTheCallbackItWaitsFor() shows.
        QTest::newRow("state missing") << "vantrel://oauth/consensus?code=a" << true << "state -, code a, error -"
                                       << "a";
        // An empty state is treated as an absent one. An empty string would print as nothing, so
        // the dash proves that parse() returned no value.
        QTest::newRow("state empty") << "vantrel://oauth/consensus?code=a&state=" << true << "state -, code a, error -"
                                     << "a";
        QTest::newRow("service error") << "vantrel://oauth/consensus?error=access_denied&state=S-1" << true
                                       << "state S-1, code -, error access_denied" << failed + "access_denied";
        QTest::newRow("no code") << "vantrel://oauth/consensus?state=S-1" << true << "state S-1, code -, error -"
                                 << failed + "no code returned";
        QTest::newRow("no query") << "vantrel://oauth/consensus" << true << "state -, code -, error -"
                                  << failed + "no code returned";
        // The bare space makes the link invalid. It is still addressed to the sign-in, but parse()
        // refuses it as a whole instead of taking the part before the space.
        QTest::newRow("malformed") << "vantrel://oauth/consensus?code=a b&state=S-1" << true << "none" << QString();
        QTest::newRow("fragment") << "vantrel://oauth/consensus?code=a&state=S-1#x" << true << "none" << QString();
        // Near misses: a longer last segment, an extra segment, another path, another scheme,
        // upper case and a leading space. The match is exact, and the link itself serves as the
        // row's name.
        for (const char* other :
             {"vantrel://oauth/consensusx?code=a&state=S-1", "vantrel://oauth/consensus/x?code=a&state=S-1",
              "vantrel://oauth/other?code=a&state=S-1", "https://oauth/consensus?code=a&state=S-1",
              "VANTREL://oauth/consensus?code=a&state=S-1", " vantrel://oauth/consensus?code=a&state=S-1"})
            QTest::newRow(other) << QString::fromLatin1(other) << false << "none" << QString();
    }

    void callbackParsing() {
        QFETCH(QString, callback);
        QFETCH(bool, addressed);
        QFETCH(QString, contents);
        QFETCH(QString, outcome);
        QCOMPARE(SignInCallback::isAddressedToSignIn(callback), addressed);
        const std::optional<SignInCallback::Contents> parsed = SignInCallback::parse(callback);
        const auto item = [](const std::optional<QString>& value) { return value.value_or(QStringLiteral("-")); };
        // Folding the parsed fields into one string lets a single comparison cover all three, with
        // a dash for each absent item, so a failure shows the whole result.
        QCOMPARE(parsed ? QStringLiteral("state %1, code %2, error %3")
                              .arg(item(parsed->state), item(parsed->code), item(parsed->error))
                        : QStringLiteral("none"),
                 contents);
        // A refused link has no contents to judge, so the outcome column of those rows is left
        // empty and not compared.
        if (parsed) {
            const Result<QString> code = SignInCallback::authorizationCode(*parsed);
            QCOMPARE(code ? code.value() : code.error().message, outcome);
        }
    }

    // The rows set out what a token reply must have and what it may lack. Just the access token is
    // essential: a faulty refresh token or lifetime is dropped or replaced, while a faulty access
    // token voids the whole set.
    void tokenReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("access");  // empty: no set
        QTest::addColumn<QString>("refresh"); // empty: none
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("full") << QByteArray(R"({"access_token":"a1","refresh_token":"r1","expires_in":120})") << "a1"
                              << "r1" << qint64(120);
        // Without a lifetime the token is taken to last 3600 s.
        QTest::newRow("no lifetime") << QByteArray(R"({"access_token":"a1"})") << "a1"
                                     << "" << qint64(3600);
        // A number written as text is not converted. The lifetime falls back to 3600 s, not the
        // 120 s the text names.
        QTest::newRow("lifetime as text") << QByteArray(R"({"access_token":"a1","expires_in":"120"})") << "a1"
                                          << "" << qint64(3600);
        // In the raw literal \n and \t are JSON escapes, so the decoded values really carry a
        // newline and a tab, which trimming removes.
        QTest::newRow("trimmed") << QByteArray(R"({"access_token":" a1\n","refresh_token":"\tr1 "})") << "a1"
                                 << "r1" << qint64(3600);
        // Trimming does not touch a line break in the middle. The refresh token is left out, but
        // the access token is still good, so the set is kept without it.
        QTest::newRow("refresh with a control character")
            << QByteArray(R"({"access_token":"a1","refresh_token":"r\r\nX: y"})") << "a1"
            << "" << qint64(3600);
        // The lifetime is capped at 1e9 s, about 31 years. A value such as 1e300 does not fit a
        // 64-bit count of seconds, so it must be limited before the expiry is computed.
        QTest::newRow("huge lifetime") << QByteArray(R"({"access_token":"a1","expires_in":1e300})") << "a1"
                                       << "" << qint64(1e9);
        QTest::newRow("blank access") << QByteArray(R"({"access_token":"  "})") << ""
                                      << "" << qint64(0);
        // A bearer token travels in a request header, where a line break would begin another
        // header, so a set with such an access token is refused entirely.
        QTest::newRow("access with a line break") << QByteArray(R"({"access_token":"a\r\nX-Evil: 1"})") << ""
                                                  << "" << qint64(0);
        QTest::newRow("access not text") << QByteArray(R"({"access_token":12})") << ""
                                         << "" << qint64(0);
        QTest::newRow("array") << QByteArray(R"([{"access_token":"a1"}])") << ""
                               << "" << qint64(0);
    }

    void tokenReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(qint64, lifetime);
        // The time of issue is passed in, which makes the expiry exact: the lifetime column is
        // simply expiresAt minus startTime.
        const std::optional<ResearchTokenSet> tokens = ResearchTokenSet::fromTokenReply(body, startTime);
        QCOMPARE(tokens.has_value(), !access.isEmpty());
        if (!tokens)
            return;
        QCOMPARE(tokens->accessToken, access);
        // An absent refresh token and an empty one compare equal here, which lets the table write
        // "none" as an empty string.
        QCOMPARE(tokens->refreshToken.value_or(QString()), refresh);
        QCOMPARE(startTime.secsTo(tokens->expiresAt), lifetime);
        // Storing a set and reading it back must give an equal one, also when it has no refresh
        // token.
        QCOMPARE(ResearchTokenSet::fromJson(tokens->toJson()), tokens);
    }

    // Fixes the stored form, which tokens already in a keychain depend on. The expiry is in
    // seconds since 1 January 2001 UTC, so one minute and half a second past that midnight is
    // written as 60.5.
    void storedTokensCountFromTheReferenceDate() {
        const ResearchTokenSet tokens{QStringLiteral("a"), std::nullopt,
                                      QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC)};
        // An absent refresh token is left out of the JSON, not written as null, and the fraction
        // of a second is kept.
        QCOMPARE(tokens.toJson(), QStringLiteral(R"({"accessToken":"a","expiresAt":60.5})"));
        QCOMPARE(ResearchTokenSet::fromJson(QStringLiteral(R"({"expiresAt":60.5,"accessToken":"a"})")), tokens);
        // Reading back is stricter than reading a reply: the access token must not be empty, and
        // the expiry must be present and a number. No default lifetime is filled in here.
        for (const char* undecodable : {"", "{", R"({"accessToken":"a"})", R"({"accessToken":"","expiresAt":1})",
                                        R"({"accessToken":"a","expiresAt":"1"})"})
            QVERIFY2(!ResearchTokenSet::fromJson(QString::fromLatin1(undecodable)), undecodable);
    }

    void signsInThroughTheBrowser_data() {
        QTest::addColumn<Browser>("browser");
        QTest::newRow("callback in this process") << Browser::followsRedirect;
        QTest::newRow("callback through a second process") << Browser::secondProcess;
    }

    // Follows one account through its life: registration, the page, the code exchange, storage,
    // sign-out and a second sign-in. Both rows must behave alike, whichever way the callback comes
    // back.
    void signsInThroughTheBrowser() {
        QFETCH(Browser, browser);
        m_browser = browser;
        if (browser == Browser::secondProcess) {
            // This test has to hold the instance before the sign-in starts, since the application
            // launched with the link looks for a running holder to give it to.
            m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultNames(), QString());
            QCOMPARE(m_instance->role(), SingleInstance::Role::holder);
            m_instance->receive(this, [this](const QString& message) {
                // Whatever the second process was started with is offered to the sign-in, and
                // acceptCallback() picks out its own link.
                for (const QString& argument : SingleInstance::launchArguments(message))
                    m_signIn->acceptCallback(argument);
            });
        }
        // Attached before the sign-in starts, or the first change would be missed.
        QSignalSpy waiting(m_signIn.get(), &ResearchSignIn::waitingForBrowserChanged);
        const Result<void> signedIn = connectAccount();
        // The conditional keeps error() from being called on a result that succeeded.
        QVERIFY2(signedIn.ok(), qPrintable(signedIn ? QString() : signedIn.error().message));
        QCOMPARE(waiting.count(), 2); // waiting, then no longer
        QVERIFY(!m_signIn->isWaitingForBrowser());

        // The page was asked for with the PKCE challenge the token exchange then proved (the service checks it).
        QCOMPARE(m_opened.size(), 1);
        const QUrlQuery query(m_opened.first());
        QStringList names;
        for (const auto& item : query.queryItems())
            names.append(item.first);
        // Compares names and order together, so an added, missing or moved parameter fails the
        // test.
        QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "state", "code_challenge",
                                     "code_challenge_method", "resource"}));
        QCOMPARE(m_opened.first().path(), QStringLiteral("/oauth/authorize/"));
        // The state is a UUID in upper case: 32 hex digits and 4 hyphens make the 36 characters.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$"))
                    .match(query.queryItemValue(QStringLiteral("state")))
                    .hasMatch());
        QCOMPARE(m_service->registrations(), 1);
        QCOMPARE(m_service->codeExchanges(), 1);
        const QByteArray exchange = QByteArray::fromStdString(m_service->lastTokenBody());
        // The pattern is anchored at both ends, so the form may hold no other field. The fields
        // are sorted by name, and the resource is the service's MCP address in escaped form, with
        // the port left open because it differs from run to run.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^client_id=client-1&code=code-1&code_verifier=[A-Za-z0-9_-]{43}&"
                                              "grant_type=authorization_code&redirect_uri=vantrel%3A%2F%2Foauth%2F"
                                              "consensus&resource=http%3A%2F%2F127\\.0\\.0\\.1%3A\\d+%2Fresearch$"))
                .match(QString::fromLatin1(exchange))
                .hasMatch(),
            exchange.constData());
        QCOMPARE(m_keychain.get(QString(KeychainAccounts::consensusClientId)), QStringLiteral("client-1"));
        const std::optional<ResearchTokenSet> tokens = storedTokens();
        QVERIFY(tokens);
        QCOMPARE(tokens->accessToken, QStringLiteral("access-1"));
        QCOMPARE(tokens->refreshToken, QStringLiteral("refresh-1"));
        // The expiry is counted on the manual clock, so 3600 s gives exactly one hour after
        // startTime, with no tolerance needed.
        QCOMPARE(tokens->expiresAt, startTime.addSecs(3600));
        QVERIFY(isConnected());

        // Signing out revokes the refresh token and forgets the tokens, not the registration.
        const auto signedOut =
            answerOf<Result<void>>([this](auto done) { m_signIn->disconnectAccount(std::move(done)); });
        QVERIFY(signedOut && signedOut->ok());
        QCOMPARE(m_service->revokedTokens(), std::vector<std::string>{"refresh-1"});
        QVERIFY(!storedTokens());
        QVERIFY(!isConnected());
        QCOMPARE(m_keychain.get(QString(KeychainAccounts::consensusClientId)), QStringLiteral("client-1"));

        // Signing in again reuses the registration.
        QVERIFY(connectAccount().ok());
        QCOMPARE(m_service->registrations(), 1);
        // access-2 shows that the service issued a fresh token for the second sign-in and that it
        // replaced what was stored.
        QCOMPARE(storedTokens()->accessToken, QStringLiteral("access-2"));
    }

    // The code exchange carries the code and the PKCE verifier: a misbehaving token endpoint must get
    // nothing sent elsewhere, no tokens of its choosing stored, and a message soon.
    void aHostileTokenEndpointStoresNothing_data() {
        QTest::addColumn<TokenPeer>("peer");
        QTest::addColumn<QString>("message"); // empty: signed in
        const QString redirected =
            QStringLiteral("The research service answered with a redirect to another address; nothing was sent "
                           "there. Check its addresses in Settings \u25B8 Integrations.");
        const QString tooLarge = QStringLiteral(
            "The research service sent a larger answer than expected, so it was not read. Try again later.");
        QTest::newRow("redirect to another host") << TokenPeer::redirectAway << redirected;
        // A redirect to the service's own address is refused with the same message as one
        // elsewhere, so no comparison of hosts is involved.
        QTest::newRow("redirect within the origin") << TokenPeer::redirectHome << redirected;
        // The body is never pasted into the message.
        const auto exchangeFailed = [](int status) {
            // Built from the status alone. The endless rows expect this text and not the one about
            // size, so the status decides the message even when the body has no end.
            return QStringLiteral("Consensus token exchange failed (HTTP %1). Try connecting again in Settings "
                                  "\u25B8 Integrations.")
                .arg(status);
        };
        QTest::newRow("error body without end") << TokenPeer::endlessError << exchangeFailed(400);
        QTest::newRow("401 body without end") << TokenPeer::endlessSignIn << exchangeFailed(401);
        QTest::newRow("401 body without end or challenge") << TokenPeer::endlessBareSignIn << exchangeFailed(401);
        QTest::newRow("407 body without end") << TokenPeer::endlessProxySignIn << exchangeFailed(407);
        QTest::newRow("407 body without end or challenge") << TokenPeer::endlessBareProxySignIn << exchangeFailed(407);
        QTest::newRow("reply just past the budget") << TokenPeer::pastBudget << tooLarge;
        QTest::newRow("endless reply") << TokenPeer::endless << tooLarge;
        // The reply is 81 bytes, so at 100 ms each it needs about 8 s, well past the 1.5 s
        // deadline. Bytes keep arriving all the while, so a limit on idle time would not stop it;
        // the deadline has to cover the whole request.
        QTest::newRow("one byte at a time")
            << TokenPeer::drip
            << "The research service took too long to answer, so the request was stopped. Try again later.";
        // The budget limits size, not the number of members, so this reply must still sign in.
        QTest::newRow("many members within the budget") << TokenPeer::manyMembers << QString();
    }

    void aHostileTokenEndpointStoresNothing() {
        QFETCH(TokenPeer, peer);
        QFETCH(QString, message);
        test::LoopbackServer elsewhere;
        // Answers with perfectly valid tokens, so a client that followed the redirect would show
        // it twice: in the requests seen here and in the stored tokens.
        elsewhere.server().Post("/oauth/token/",
                                [&elsewhere](const httplib::Request& request, httplib::Response& response) {
                                    elsewhere.seen(request);
                                    response.set_content(tokenReply(), "application/json");
                                });
        QVERIFY(elsewhere.start());
        const std::string away = elsewhere.url(QStringLiteral("/oauth/token/")).toString().toStdString();
        const std::string home = m_service->base().toStdString() + "/oauth/token/";
        // The strings and the peer are captured by value because m_service keeps this handler
        // after the test function's locals are gone.
        m_service->setTokenAnswer([peer, away, home](const test::LoopbackServer& server, httplib::Response& response) {
            // Sends the chunk over and over, a given number of bytes at a time with a pause before
            // each. The chunked transfer announces no length, so the client cannot tell in advance
            // how much will come.
            const auto stream = [&response, server = &server](std::string chunk, std::chrono::milliseconds every,
                                                              size_t bytes) {
                // The provider runs after the handler has returned, so it owns its copies. The
                // counter at adds up all bytes sent, and at % chunk.size() gives the place in the
                // chunk, which wraps round and makes the body endless.
                response.set_chunked_content_provider("application/json", [server, chunk, every, bytes, at = size_t(0)](
                                                                              size_t, httplib::DataSink& sink) mutable {
                    // Limits a write to what is left of the chunk. With one byte at a time and an
                    // 81-byte chunk, at = 80 sends the last byte and at = 81 starts again from the
                    // first.
                    const size_t count = std::min(bytes, chunk.size() - at % chunk.size());
                    // When pause() returns false nothing more is written, and the false result
                    // makes httplib end the response.
                    const bool sent = server->pause(every) && sink.write(chunk.data() + at % chunk.size(), count);
                    at += count;
                    return sent;
                });
            };
            switch (peer) {
            case TokenPeer::redirectAway:
            case TokenPeer::redirectHome:
                // Status 307 asks for the same method and body again, so a client that followed it
                // would send the code and the verifier a second time.
                response.status = 307;
                response.set_header("Location", peer == TokenPeer::redirectAway ? away : home);
                return;
            case TokenPeer::endlessError:
                response.status = 400;
                return stream(std::string(1024, 'x'), 1ms, 1024);
            case TokenPeer::endlessSignIn:
            case TokenPeer::endlessBareSignIn:
                response.status = 401;
                // HTTP libraries may treat a challenge as a request for credentials and handle it
                // before the caller sees the answer. The limits must hold on that path and on the
                // plain one, hence a row for each.
                if (peer == TokenPeer::endlessSignIn)
                    response.set_header("WWW-Authenticate", "Bearer");
                // Sent without pauses in 64 KiB pieces, so a client that kept the body would grow
                // quickly and fail the memory check below.
                return stream(std::string(64 * 1024, 'x'), 0ms, 64 * 1024);
            case TokenPeer::endlessProxySignIn:
            case TokenPeer::endlessBareProxySignIn:
                response.status = 407;
                if (peer == TokenPeer::endlessProxySignIn)
                    response.set_header("Proxy-Authenticate", "Basic");
                return stream(std::string(64 * 1024, 'x'), 0ms, 64 * 1024);
            case TokenPeer::pastBudget:
                // 65537 bytes: the same valid JSON as a good reply, differing just in trailing
                // spaces, so nothing but its size can be the reason for refusing it.
                return response.set_content(tokenReply(tokenBudget + 1), "application/json");
            case TokenPeer::endless:
                // Spaces are allowed before a JSON value, so the body never becomes invalid and
                // the size limit is what has to end it.
                return stream(std::string(1024, ' '), 1ms, 1024);
            case TokenPeer::drip:
                return stream(tokenReply(), 100ms, 1);
            case TokenPeer::manyMembers: {
                std::string reply = R"({"access_token":"other-access")";
                // Stops at 100 bytes below the budget. A member here takes at most 13 bytes, such
                // as one with a four-digit number, so the reply with its closing brace ends at
                // 65449 bytes at most, within 65536.
                for (int i = 0; reply.size() < tokenBudget - 100; ++i)
                    reply += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
                return response.set_content(reply + "}", "application/json");
            }
            }
        });
        // The shorter request deadline lets the slow row finish quickly; the browser timeout stays
        // at its usual 10 s.
        m_signIn = makeSignIn(10s, 1500ms);
        // Taken after both servers and the sign-in exist, so their setup is not counted. Resetting
        // the peak keeps earlier tests out of the measurement.
        const qint64 before = bench::residentBytes();
        bench::resetPeakResident();
        QElapsedTimer clock;
        clock.start();

        const Result<void> signedIn = connectAccount();

        QCOMPARE(signedIn.ok() ? QString() : signedIn.error().message, message);
        QVERIFY(elsewhere.seenRequests().empty());
        const std::optional<ResearchTokenSet> tokens = storedTokens();
        // An empty message marks the row that signs in. In the others neither the other-access
        // token nor anything else may be stored.
        QCOMPARE(tokens.has_value(), message.isEmpty());
        QCOMPARE(isConnected(), message.isEmpty());
        // Registration, the sign-in page, the one token request, and no other: a redirect is not followed, even home.
        QCOMPARE(int(m_service->server().seenRequests().size()), 3);
        // The 1.5 s deadline plus 3 s for the remaining steps. Reading the slow reply to its end
        // would take about 8 s and fail here.
        QVERIFY2(clock.elapsed() < 1500 + 3000, qPrintable(QString::number(clock.elapsed())));
        const qint64 grown = bench::peakResidentBytes() - before;
        // The servers run in this process too, so the 100 MiB leaves room for their buffers while
        // still catching a client that collects an endless body.
        QVERIFY2(grown < 100 * 1024 * 1024, qPrintable(QString::number(bench::mib(grown))));
    }

    void registrationAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // empty: signed in
        QTest::newRow("200") << 200 << QString();
        // Both success codes must be accepted, since a service may answer a registration with
        // either.
        QTest::newRow("201 Created") << 201 << QString();
        // The service's OAuth error code is its reason.
        const auto refused = [](int status) {
            return QStringLiteral(
                       "Consensus client registration failed (HTTP %1): \u201Cinvalid_client_metadata\u201D. "
                       "Try connecting again in Settings \u25B8 Integrations.")
                .arg(status);
        };
        QTest::newRow("400") << 400 << refused(400);
        QTest::newRow("503") << 503 << refused(503);
    }

    void registrationAnswers() {
        QFETCH(int, status);
        QFETCH(QString, failure);
        m_service->setRegistrationStatus(status);
        const Result<void> signedIn = connectAccount();
        QCOMPARE(signedIn ? QString() : signedIn.error().message, failure);
        // The client id is stored after a successful registration and not before, so a refused one
        // leaves nothing for the next attempt to reuse.
        QCOMPARE(m_keychain.get(QString(KeychainAccounts::consensusClientId)).has_value(), failure.isEmpty());
        QCOMPARE(storedTokens().has_value(), failure.isEmpty());
        // The page address carries the client id, so registration comes first, and when it fails
        // the browser is not opened at all.
        QCOMPARE(m_opened.size(), failure.isEmpty() ? 1 : 0);
    }

    // Shows that a link must pass three tests: a sign-in is waiting, the address is the sign-in's
    // own, and the state matches. Links failing one of them return false and leave the waiting
    // sign-in as it was.
    void takesOnlyTheCallbackItWaitsFor() {
        const QString valid = QStringLiteral("vantrel://oauth/consensus?code=code-1&state=");
        QVERIFY(!m_signIn->acceptCallback(valid + QStringLiteral("X")));

        m_browser = Browser::staysOpen;
        std::optional<Result<void>> outcome;
        // Called directly and not through connectAccount(), which would block until the end; this
        // test has to act while the sign-in waits.
        m_signIn->connectAccount([&outcome](Result<void> result) { outcome.emplace(std::move(result)); });
        QTRY_VERIFY(m_signIn->isWaitingForBrowser());
        // The real state is put into the wrong addresses below, so the address alone must be what
        // turns them away.
        const QString state = QUrlQuery(m_opened.first()).queryItemValue(QStringLiteral("state"));
        for (const QString& other : {QStringLiteral("vantrel://oauth/consensusx?code=code-1&state=") + state,
                                     QStringLiteral("vantrel://oauth/other?code=code-1&state=") + state,
                                     QStringLiteral("https://evil.example/?code=code-1&state=") + state})
            QVERIFY2(!m_signIn->acceptCallback(other), qPrintable(other));
        QVERIFY(m_signIn->isWaitingForBrowser());

        // A second sign-in while one waits is refused; the first goes on.
        const Result<void> second = connectAccount();
        QVERIFY(!second.ok());
        QVERIFY(m_signIn->isWaitingForBrowser());

        // Any program can open a "vantrel:" link: links that are not this sign-in's own return are ignored,
        // and it goes on waiting for its own.
        for (const QString& forged : {valid + QStringLiteral("00000000-0000-0000-0000-000000000000"),
                                      QStringLiteral("vantrel://oauth/consensus?code=code-1"),
                                      QStringLiteral("vantrel://oauth/consensus?error=access_denied&state=X"),
                                      valid + state + QStringLiteral("#x"), valid + state + QStringLiteral("%zz")}) {
            // Has to come before the call. It hides the expected warning and also demands it: the
            // test fails if the warning does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignored a sign-in return")));
            QVERIFY2(!m_signIn->acceptCallback(forged), qPrintable(forged));
            QVERIFY(m_signIn->isWaitingForBrowser());
        }
        QVERIFY(!outcome.has_value());
        // None of the refused links may reach the token endpoint, although several carry the code
        // code-1.
        QCOMPARE(m_service->codeExchanges(), 0);

        const std::optional<QString> own = test::ResearchService::callbackFor(m_opened.first());
        QVERIFY(own.has_value());
        // The genuine return still works after all the refused ones, so they used up neither the
        // state nor the verifier.
        QVERIFY(m_signIn->acceptCallback(*own));
        QTRY_VERIFY(outcome.has_value());
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message));
        QVERIFY(storedTokens().has_value());
        QCOMPARE(m_service->codeExchanges(), 1);
        QVERIFY(!m_signIn->acceptCallback(*own)); // nothing waits any more
    }

    // The service redirects back with an error instead of a code. The link is accepted as the
    // sign-in's own, ends it, and passes the error name on to the user.
    void deniedSignInNamesTheServiceError() {
        m_service->setDenySignIn(true);
        const Result<void> signedIn = connectAccount();
        QCOMPARE(signedIn.error().message, QStringLiteral("Consensus authorization failed: access_denied"));
        QVERIFY(!storedTokens());
    }

    void waitingForTheBrowserEnds_data() {
        QTest::addColumn<Browser>("browser");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message"); // empty: a cancellation
        QTest::newRow("cancelled") << Browser::staysOpen << true << QString();
        QTest::newRow("timed out")
            << Browser::staysOpen << false
            << "The browser did not come back from the Consensus sign-in in time, so the sign-in "
               "was stopped. Connect again.";
        QTest::newRow("no browser") << Browser::cannotStart << false
                                    << "No web browser could be opened for the Consensus sign-in. Set a default "
                                       "browser for this desktop and connect again.";
    }

    // The three ways a sign-in can end without a callback. Each must report once, stop waiting and
    // store nothing.
    void waitingForTheBrowserEnds() {
        QFETCH(Browser, browser);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        m_browser = browser;
        // 300 ms keeps the timeout row short. The time passes for real, since the manual clock
        // does not move in this test.
        m_signIn = makeSignIn(300ms);
        std::optional<Result<void>> outcome;
        m_signIn->connectAccount([&outcome](Result<void> result) { outcome.emplace(std::move(result)); });
        // Holds for the row without a browser too, because openBrowser() records the page before
        // it reports the failure.
        QTRY_COMPARE(m_opened.size(), 1);
        if (cancel) {
            QVERIFY(m_signIn->isWaitingForBrowser());
            m_signIn->cancel();
        }
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(!outcome->ok());
        // A cancellation is told apart from a failure by its kind, so that a user who cancelled
        // need not be shown an error.
        QCOMPARE(outcome->error().isCancellation(), message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(outcome->error().message, message);
        QVERIFY(!m_signIn->isWaitingForBrowser());

        // The browser coming back late finds no sign-in waiting.
        const QString state = QUrlQuery(m_opened.first()).queryItemValue(QStringLiteral("state"));
        // The link carries the correct state, so it is refused for no other reason than that the
        // sign-in is over.
        QVERIFY(!m_signIn->acceptCallback(QStringLiteral("vantrel://oauth/consensus?code=code-1&state=") + state));
        QVERIFY(!storedTokens());
        QVERIFY(!isConnected());
    }

    // A token is refreshed when 60 s or less remain: 61 is left alone and 60 is refreshed.
    void refreshesWithinSixtySecondsOfExpiry_data() {
        QTest::addColumn<std::optional<double>>("lifetime");
        QTest::addColumn<int>("elapsedSeconds");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("61 s left") << std::optional<double>(61) << 0 << false;
        QTest::newRow("60 s left") << std::optional<double>(60) << 0 << true;
        // Just above the limit by half a second, so this fails if the remaining time is cut to
        // whole seconds.
        QTest::newRow("60.5 s left") << std::optional<double>(60.5) << 0 << false;
        QTest::newRow("expired") << std::optional<double>(120) << 300 << true;
        // Without a lifetime the token lasts 3600 s, so after 3539 s there are 61 left, and one
        // second later the limit is reached.
        QTest::newRow("no lifetime, 61 s left") << std::optional<double>() << 3539 << false;
        QTest::newRow("no lifetime, 60 s left") << std::optional<double>() << 3540 << true;
    }

    void refreshesWithinSixtySecondsOfExpiry() {
        QFETCH(std::optional<double>, lifetime);
        QFETCH(int, elapsedSeconds);
        QFETCH(bool, refreshed);
        // Set before connecting, because the lifetime is handed out with the token.
        m_service->setTokenLifetime(lifetime);
        QVERIFY(connectAccount().ok());
        m_clock.set(startTime.addSecs(elapsedSeconds));
        const Result<ResearchCredential> bearer = credential();
        QVERIFY(bearer.ok());
        QCOMPARE(bearer.value().bearer, refreshed ? QStringLiteral("access-2") : QStringLiteral("access-1"));
        QVERIFY(!bearer.value().enterpriseKey);
        QCOMPARE(m_service->refreshGrants(), refreshed ? 1 : 0);
        // The token handed out must be the one in the keychain: a refresh that was not stored
        // would leave the old refresh token behind.
        QCOMPARE(storedTokens()->accessToken, bearer.value().bearer);
    }

    void concurrentCallersShareOneRefresh() {
        // 30 s is under the 60 s limit, so the first request for a credential already needs a
        // refresh.
        m_service->setTokenLifetime(30); // due at once
        QVERIFY(connectAccount().ok());
        // Keeps the first refresh under way long enough for the later callers to arrive while it
        // runs.
        m_service->setRefreshDelay(300ms);
        QList<QString> bearers;
        for (int caller = 0; caller < 3; ++caller)
            m_signIn->validCredential([&bearers](const Result<ResearchCredential>& result) {
                // An error's text is added in place of the token, so a failed caller shows up in
                // the comparison below with its reason.
                bearers.append(result ? result.value().bearer : result.error().message);
            });
        std::optional<Result<ResearchTokenSet>> refreshed;
        // A direct refresh() must join the running one too, not start a second: the refresh token
        // changes with each use, so two requests would both present the old one.
        m_signIn->refresh([&refreshed](Result<ResearchTokenSet> result) { refreshed.emplace(std::move(result)); });
        QTRY_VERIFY(bearers.size() == 3 && refreshed.has_value());
        QCOMPARE(bearers, (QList<QString>{"access-2", "access-2", "access-2"}));
        QCOMPARE(refreshed->value().accessToken, QStringLiteral("access-2"));
        QCOMPARE(m_service->refreshGrants(), 1);

        // The rotated refresh token was kept: the next refresh is accepted with it.
        QCOMPARE(storedTokens()->refreshToken, QStringLiteral("refresh-2"));
        const auto again =
            answerOf<Result<ResearchTokenSet>>([this](auto done) { m_signIn->refresh(std::move(done)); });
        QVERIFY(again && again->ok());
        QCOMPARE(again->value().accessToken, QStringLiteral("access-3"));
        // The ampersands on both sides make this match the whole value, so refresh-20, for
        // instance, would not pass.
        QVERIFY(QByteArray::fromStdString(m_service->lastTokenBody()).contains("&refresh_token=refresh-2&"));
    }

    // A 400 or 401 says the refresh token is no longer accepted, so keeping it is pointless. The
    // other cases may pass, and signing the user out for them would force a needless new sign-in.
    void failedRefreshesKeepTheTokensUnlessRefused_data() {
        QTest::addColumn<int>("status"); // -1: the service cannot be reached
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("400 invalid grant") << 400 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("429") << 429 << false;
        QTest::newRow("unreachable") << -1 << false;
    }

    void failedRefreshesKeepTheTokensUnlessRefused() {
        QFETCH(int, status);
        QFETCH(bool, forgotten);
        QVERIFY(connectAccount().ok());
        const std::optional<ResearchTokenSet> before = storedTokens();
        // Dropping the service closes its port, so the refresh finds nobody to connect to.
        if (status < 0)
            m_service.reset();
        else
            m_service->setRefreshStatus(status);
        const auto refreshed =
            answerOf<Result<ResearchTokenSet>>([this](auto done) { m_signIn->refresh(std::move(done)); });
        QVERIFY(refreshed && !refreshed->ok());
        QVERIFY(!refreshed->error().isCancellation());
        if (forgotten) {
            QCOMPARE(refreshed->error().message, ResearchSignIn::notConnected().message);
            QVERIFY(!storedTokens());
            QVERIFY(!isConnected());
        } else {
            QVERIFY(refreshed->error().message != ResearchSignIn::notConnected().message);
            // The whole set must be unchanged, so a later attempt can use the same refresh token.
            QCOMPARE(storedTokens(), before);
        }
        // The registration is kept in both cases, so that connecting again needs no new one.
        QCOMPARE(m_keychain.get(QString(KeychainAccounts::consensusClientId)), QStringLiteral("client-1"));
    }

    void refreshWithoutRefreshTokenSignsOut() {
        // With 10 s left the token is due for a refresh, but there is no refresh token to send.
        // The set is forgotten without a request, and the caller is told to connect.
        storeTokens({QStringLiteral("access-9"), std::nullopt, startTime.addSecs(10)});
        const Result<ResearchCredential> bearer = credential();
        QCOMPARE(bearer.error().message, ResearchSignIn::notConnected().message);
        QVERIFY(!storedTokens());
        QCOMPARE(m_service->refreshGrants(), 0);
    }

    void enterpriseKeyIsTheBearer() {
        // Expired tokens with a refresh token are stored on purpose: if the key were not
        // preferred, a refresh would follow and show in the count.
        storeTokens({QStringLiteral("access-9"), QStringLiteral("refresh-9"), startTime.addSecs(-10)});
        // The surrounding blanks and the newline, easily picked up when pasting a key, must be
        // trimmed away.
        QVERIFY(m_keychain.set(QString(KeychainAccounts::consensusEnterpriseKey), QStringLiteral("  ent-key\n")));
        const Result<ResearchCredential> bearer = credential();
        QVERIFY(bearer.ok());
        QCOMPARE(bearer.value().bearer, QStringLiteral("ent-key"));
        QVERIFY(bearer.value().enterpriseKey);
        QCOMPARE(m_service->refreshGrants(), 0);

        // A key no header can carry is refused before any request; a blank one counts as none.
        QVERIFY(m_keychain.set(QString(KeychainAccounts::consensusEnterpriseKey), QStringLiteral("ent\r\nX: 1")));
        QVERIFY(!credential().ok());
        QCOMPARE(m_service->refreshGrants(), 0);
        // After trimming nothing is left, so the stored tokens are used again. They are expired,
        // which leads to the one refresh counted below.
        QVERIFY(m_keychain.set(QString(KeychainAccounts::consensusEnterpriseKey), QStringLiteral("   ")));
        QVERIFY(!credential().ok()); // the expired tokens' refresh is refused by the service
        QCOMPARE(m_service->refreshGrants(), 1);
    }

    void signOutWithoutNetworkStillForgets() {
        QVERIFY(connectAccount().ok());
        // With the service gone the refresh token cannot be revoked there. Signing out must still
        // succeed and clear the keychain, or a user without a connection could not sign out.
        m_service.reset();
        const auto signedOut =
            answerOf<Result<void>>([this](auto done) { m_signIn->disconnectAccount(std::move(done)); });
        QVERIFY(signedOut && signedOut->ok());
        QVERIFY(!storedTokens());
        QCOMPARE(m_keychain.get(QString(KeychainAccounts::consensusClientId)), QStringLiteral("client-1"));
    }

    void searchRefreshesARefusedAccessToken() {
        QVERIFY(connectAccount().ok());
        // The token still has an hour left by the clock, so validCredential() sees no reason to
        // refresh it. The service's refusal of the search has to trigger that.
        m_service->refuseIssuedAccessTokens();
        // The client gets its tokens from the sign-in's token source, so a refresh made for a
        // search ends up in the same keychain entry.
        ResearchSearchClient client(m_network, *m_settings, m_signIn->tokenSource(), this,
                                    ResearchSearchClient::LoopbackHttp::allowed);
        const auto answer = answerOf<Result<QString>>([&client](auto done) {
            client.search(QStringLiteral("statins in the elderly"), true, CancelToken(), std::move(done));
        });
        QVERIFY(answer);
        QVERIFY2(answer->ok(), qPrintable(answer->ok() ? QString() : answer->error().message));
        QCOMPARE(answer->value(), QStringLiteral("Paper for statins in the elderly"));
        // One refusal leads to one refresh and a repeated search, and the caller sees just the
        // final answer.
        QCOMPARE(m_service->refreshGrants(), 1);
        QCOMPARE(storedTokens()->accessToken, QStringLiteral("access-2"));
    }
};

// This main creates a QCoreApplication, so the tests need no display. The class is defined in a
// .cpp, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestResearchSignIn)
#include "TestResearchSignIn.moc"
