// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "settings/CloudKeySection.h"
#include "settings/CloudKeyTesters.h"
#include "settings/KeyringKeyWriter.h"
#include "support/BedrockProxy.h"
#include "support/LoopbackServer.h"
#include "support/MachineSecretFixture.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <httplib.h>
#include <memory>

using namespace vantrel;
using Tone = StatusLine::Tone;

/**
 * Saving, deleting and testing the two cloud keys against the real keyring (the test command starts a private
 * gnome-keyring) and loopback servers playing OpenRouter's key endpoint and the Bedrock proxy. Each test keeps
 * its items under a service of its own.
 */
class TestCloudKeySection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Provides the root directory for machine-wide secrets, so the tests look there and not in the
    // real location of the machine they run on.
    test::MachineSecretFixture m_machine;
    // Set anew before each test; items in the keyring and the settings file are both named after
    // it, which keeps tests apart even though they share one keyring.
    QString m_service;
    // A pointer because the file name depends on the service, which `init` chooses for each test.
    std::unique_ptr<Settings> m_settings;

    // Builds a new store on each call for the current service, so a check reads the keyring itself
    // and not a state held by the section. A time-out of 0 stands for a keyring that does not
    // answer.
    KeychainStore keychain(int timeoutMs = KeychainStore::defaultTimeoutMs) const {
        return KeychainStore(m_service, MachineSecretStore(m_machine.root()), timeoutMs);
    }

    // Waits until the section neither writes nor tests, with events still being processed so that
    // results can arrive. On a time-out QVERIFY records the failure but leaves only this helper,
    // so the calling test carries on with its next line.
    static void settle(const CloudKeySection& section) {
        QVERIFY(QTest::qWaitFor([&] { return !section.isWriting() && !section.isTesting(); }, 15000));
    }

    /// A server answering OpenRouter's key endpoint with `status` and `body`.
    static std::unique_ptr<test::LoopbackServer> keyEndpoint(int status, std::string body) {
        auto server = std::make_unique<test::LoopbackServer>();
        // The handler captures a plain pointer because it is owned by the very server it points
        // to; an owning pointer would keep the server alive through itself. Status and body are
        // captured by value, since requests come after this function has returned.
        server->server().Get("/api/v1/key", [server = server.get(), status, body](const httplib::Request& request,
                                                                                  httplib::Response& response) {
            server->seen(request);
            response.status = status;
            response.set_content(body, "application/json");
        });
        return server;
    }

    /// An origin where nothing listens.
    static QUrl deadOrigin() {
        // Starts a server only to get a usable port. The server is destroyed on return, so a later
        // connection to that address finds no listener.
        test::LoopbackServer server;
        server.start();
        return server.url(QStringLiteral("/"));
    }

private Q_SLOTS:
    // Fixes the number format, so the credit reads "$12.50" whatever the locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init() {
        // A random part in the name keeps items left over from an aborted run from being found by
        // a later one.
        m_service = QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_settings = std::make_unique<Settings>(m_dir.filePath(m_service + QStringLiteral(".conf")));
    }

    // Runs after each test, also after a failed one, and removes both accounts whether or not the
    // test stored them.
    void cleanup() {
        keychain().remove(QString(KeychainAccounts::llmApiKey));
        keychain().remove(QString(KeychainAccounts::bedrockApiKey));
    }

    void openRouterTestOfTheSavedKey_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("tone");
        // Failed checks share this frame and fill in only the reason, so the rows below differ
        // just in that part.
        const QString failed = QStringLiteral("Key check failed \u2014 %1 AI enhancement will not work.");
        QTest::newRow("200 with credit") << 200 << R"({"data":{"limit_remaining":12.5,"limit":20}})"
                                         << "Key is active \u2014 $12.50 credit remaining." << int(Tone::working);
        // A limit without a remaining amount says nothing about the credit, so no figure is shown;
        // it is not taken for pay-as-you-go either.
        QTest::newRow("200 with a limit only") << 200 << R"({"data":{"limit_remaining":null,"limit":20}})"
                                               << "Key is active." << int(Tone::working);
        QTest::newRow("200 without limits")
            << 200 << R"({"data":{"label":"x"}})"
            << "Key is active \u2014 pay-as-you-go (no preset limit)." << int(Tone::working);
        // The status alone decides whether the key works. A body that cannot be parsed costs only
        // the credit details and is shown like an answer without limits.
        QTest::newRow("200 unreadable") << 200 << "<html>"
                                        << "Key is active \u2014 pay-as-you-go (no preset limit)."
                                        << int(Tone::working);
        QTest::newRow("401") << 401 << "{}" << failed.arg("Key rejected \u2014 expired, revoked, or invalid.")
                             << int(Tone::failure);
        QTest::newRow("402") << 402 << "{}" << failed.arg("Out of credits.") << int(Tone::failure);
        QTest::newRow("403") << 403 << "{}" << failed.arg("Key rejected \u2014 expired, revoked, or invalid.")
                             << int(Tone::failure);
        QTest::newRow("429") << 429 << "{}" << failed.arg("Rate limited \u2014 try again shortly.")
                             << int(Tone::failure);
        QTest::newRow("500") << 500 << "{}" << failed.arg("OpenRouter returned HTTP 500.") << int(Tone::failure);
    }
    void openRouterTestOfTheSavedKey() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, row);
        QFETCH(int, tone);
        const auto server = keyEndpoint(status, body.toStdString());
        QVERIFY(server->start());
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(server->url(QStringLiteral("/"))));
        QSignalSpy saved(&section, &CloudKeySection::saved);
        // White space around a pasted key is removed before storing. Sending it along would put a
        // line break into the Authorization header.
        section.save(QStringLiteral("  sk-or-v1-saved\n"));
        settle(section);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(section.feedback(), QString());
        QCOMPARE(section.confirmation(), KeyringKeyWriter::saveConfirmation());
        // Read through a separate store, so this shows what reached the keyring and not what the
        // section remembers.
        QCOMPARE(keychain().get(QString(KeychainAccounts::llmApiKey)), QStringLiteral("sk-or-v1-saved")); // trimmed

        section.test();
        // Testing runs in the background: right after the call it is under way and there is no row
        // yet.
        QVERIFY(section.isTesting());
        QVERIFY(!section.status());
        settle(section);
        QVERIFY(section.status());
        QCOMPARE(section.status()->text, row);
        QCOMPARE(int(section.status()->tone), tone);
        const auto requests = server->seenRequests();
        // One test sends exactly one request, with the key that was saved and trimmed above.
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer sk-or-v1-saved"));
    }

    // The Bedrock tester has wording of its own, without the frame used for OpenRouter. Both 401
    // and 403 count as a rejected key.
    void bedrockTestOfTheSavedKey_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("tone");
        QTest::newRow("200") << 200 << "Key is active \u2014 endpoint reachable." << int(Tone::working);
        QTest::newRow("401") << 401 << "Key rejected \u2014 check the value in Settings." << int(Tone::failure);
        QTest::newRow("403") << 403 << "Key rejected \u2014 check the value in Settings." << int(Tone::failure);
        QTest::newRow("429") << 429 << "Rate limited \u2014 try again shortly." << int(Tone::failure);
        QTest::newRow("500") << 500 << "Endpoint returned HTTP 500." << int(Tone::failure);
    }
    void bedrockTestOfTheSavedKey() {
        QFETCH(int, status);
        QFETCH(QString, row);
        QFETCH(int, tone);
        test::BedrockProxy proxy(QStringLiteral("pong"), status);
        QVERIFY(proxy.start());
        // The tester takes its endpoint from the settings, so the override has to be stored before
        // the test starts; otherwise the request would not reach the local proxy.
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        CloudKeySection section(QString(KeychainAccounts::bedrockApiKey), keychain(),
                                CloudKeyTesters::bedrock(*m_settings));
        section.save(QStringLiteral("vbk-saved"));
        settle(section);
        section.test();
        settle(section);
        QVERIFY(section.status());
        QCOMPARE(section.status()->text, row);
        QCOMPARE(int(section.status()->tone), tone);
        QCOMPARE(proxy.requestCount(), 1);
        QCOMPARE(proxy.authorization(), QStringLiteral("Bearer vbk-saved"));
    }

    void noServerIsANetworkError() {
        // Both keys have to exist first, because a section without a stored key reports that and
        // sends nothing.
        keychain().set(QString(KeychainAccounts::llmApiKey), QStringLiteral("sk-or-v1-x"));
        keychain().set(QString(KeychainAccounts::bedrockApiKey), QStringLiteral("vbk-x"));
        const QUrl dead = deadOrigin();
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, dead.toString());
        CloudKeySection openRouter(QString(KeychainAccounts::llmApiKey), keychain(), CloudKeyTesters::openRouter(dead));
        CloudKeySection bedrock(QString(KeychainAccounts::bedrockApiKey), keychain(),
                                CloudKeyTesters::bedrock(*m_settings));
        openRouter.test();
        // Started while the first test may still be running; each section keeps its own state, and
        // each is waited for separately below.
        bedrock.test(); // the two sections test side by side
        settle(openRouter);
        settle(bedrock);
        // Only the beginning is compared, since the rest of the message depends on the network
        // error. The full text is printed if the check fails.
        QVERIFY2(openRouter.status()->text.startsWith(QStringLiteral("Key check failed \u2014 Network error: ")),
                 qPrintable(openRouter.status()->text));
        QVERIFY2(bedrock.status()->text.startsWith(QStringLiteral("Network error: ")),
                 qPrintable(bedrock.status()->text));
        QCOMPARE(bedrock.status()->tone, Tone::failure);
    }

    void nothingStoredSendsNothing() {
        // The server would answer with success, so an empty request list shows that the section
        // stopped before sending.
        const auto server = keyEndpoint(200, "{}");
        QVERIFY(server->start());
        CloudKeySection openRouter(QString(KeychainAccounts::llmApiKey), keychain(),
                                   CloudKeyTesters::openRouter(server->url(QStringLiteral("/"))));
        openRouter.test();
        settle(openRouter);
        // A missing key has a tone of its own, distinct from a failed check, because nothing was
        // tested.
        QCOMPARE(*openRouter.status(), (StatusLine{"key.slash", "No API key saved.", Tone::missing}));
        QVERIFY(server->seenRequests().empty());

        test::BedrockProxy proxy(QStringLiteral("pong"));
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        CloudKeySection bedrock(QString(KeychainAccounts::bedrockApiKey), keychain(),
                                CloudKeyTesters::bedrock(*m_settings));
        bedrock.test();
        settle(bedrock);
        QCOMPARE(*bedrock.status(), (StatusLine{"key.slash", "No Bedrock key saved.", Tone::missing}));
        QCOMPARE(proxy.requestCount(), 0);
    }

    void unusableKeysAreRefusedAndTheStoredOneStays() {
        keychain().set(QString(KeychainAccounts::llmApiKey), QStringLiteral("sk-or-v1-kept"));
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(deadOrigin()));
        QSignalSpy saved(&section, &CloudKeySection::saved);
        // The first entry is empty once trimmed and gets the refusal for blank keys. The others
        // contain a control character, a space in the middle and a non-ASCII letter, which share
        // the refusal for unusable keys.
        const QList<std::pair<QString, QString>> refused{
            {QStringLiteral(" \t\n"), CloudKeySection::blankKeyRefusal()},
            {QStringLiteral("sk-or\u0007-bell"), CloudKeySection::unusableKeyRefusal()},
            {QStringLiteral("sk-or v1"), CloudKeySection::unusableKeyRefusal()},
            {QStringLiteral("sk-or-v1-\u00e9"), CloudKeySection::unusableKeyRefusal()},
        };
        for (const auto& [typed, refusal] : refused) {
            section.save(typed);
            settle(section);
            QCOMPARE(section.feedback(), refusal);
        }
        // No refused key may announce itself as saved, and the key stored before the loop has to
        // survive all four attempts.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(keychain().get(QString(KeychainAccounts::llmApiKey)), QStringLiteral("sk-or-v1-kept"));
    }

    void deleteRemovesTheStoredKey() {
        const auto server = keyEndpoint(200, "{}");
        QVERIFY(server->start());
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(server->url(QStringLiteral("/"))));
        section.save(QStringLiteral("sk-or-v1-gone"));
        settle(section);
        // Produces a row first, so that there is something for the removal to hide.
        section.test();
        settle(section);
        QVERIFY(section.status());
        // The old row speaks of a key that is being deleted, so it goes when the removal starts
        // and not when it ends.
        section.remove();
        QVERIFY(!section.status()); // the row hides at once
        settle(section);
        QCOMPARE(section.feedback(), QString());
        QCOMPARE(section.confirmation(), KeyringKeyWriter::deleteConfirmation());
        QCOMPARE(keychain().get(QString(KeychainAccounts::llmApiKey)), std::nullopt);
        section.test();
        settle(section);
        QCOMPARE(section.status()->text, QStringLiteral("No API key saved."));
        // Still the one request from before the deletion: the second test found no key and sent
        // nothing.
        QCOMPARE(server->seenRequests().size(), size_t(1));
    }

    void theStoredKeyIsShownAsStoredUntilDeleted() {
        keychain().set(QString(KeychainAccounts::llmApiKey), QStringLiteral("sk-or-v1-from-before"));
        // As after a restart: the field is empty, the keyring holds a key.
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(deadOrigin()));
        // The keyring is asked in the background, so directly after construction the answer is
        // open and the text is absent instead of saying that no key is stored.
        QCOMPARE(section.storedText(), std::nullopt); // nothing claimed before the keyring answered
        // Polls while events are processed, since the answer arrives some time after the
        // constructor has returned.
        QTRY_COMPARE(section.stored(), CloudKeySection::Stored::yes);
        QCOMPARE(section.storedText(), CloudKeySection::storedKeyText());
        // The text says only that a key is stored; no part of the key itself may appear in it.
        QVERIFY(!section.storedText()->contains(QStringLiteral("from-before")));
        section.remove();
        settle(section);
        QTRY_COMPARE(section.stored(), CloudKeySection::Stored::no);
        QCOMPARE(section.storedText(), CloudKeySection::noStoredKeyText());
        section.save(QStringLiteral("sk-or-v1-again"));
        settle(section);
        // Saving and deleting both update the stored state, so it follows the keyring through yes,
        // no and yes again within one section.
        QTRY_COMPARE(section.stored(), CloudKeySection::Stored::yes);
    }

    void aKeyringThatDoesNotAnswerLeavesTheStoredKeyUnknown() {
        // A keyring call that may not take any time at all cannot finish before its time-out.
        CloudKeySection section(QString(KeychainAccounts::bedrockApiKey), keychain(0),
                                CloudKeyTesters::bedrock(*m_settings));
        // Not "no key": the keyring never said.
        QTRY_COMPARE(section.stored(), CloudKeySection::Stored::unknown);
        QCOMPARE(section.storedText(), CloudKeySection::unknownStoredKeyText());
    }

    void aTestOvertakenByASaveShowsNoRow() {
        test::LoopbackServer server;
        server.server().Get("/api/v1/key", [&server](const httplib::Request& request, httplib::Response& response) {
            server.seen(request);
            // Holds the answer back for 600 ms, which leaves time to save another key while the
            // first test is still waiting.
            server.pause(std::chrono::milliseconds(600));
            response.set_content(R"({"data":{}})", "application/json");
        });
        QVERIFY(server.start());
        keychain().set(QString(KeychainAccounts::llmApiKey), QStringLiteral("sk-or-v1-old"));
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(server.url(QStringLiteral("/"))));
        section.test();
        // The save must come after the request has left with the old key; saving earlier could let
        // the test read the new key, and nothing would be overtaken.
        QVERIFY(QTest::qWaitFor([&] { return !server.seenRequests().empty(); }, 10000));
        section.save(QStringLiteral("sk-or-v1-new"));
        settle(section);
        // Settling waited for both the save and the test, so the late answer has had its chance to
        // appear and was dropped.
        QVERIFY(!section.status()); // the answer was about the old key
        section.test();
        settle(section);
        QVERIFY(section.status());
        // The last request belongs to the second test and carries the new key, so the section can
        // be tested normally after a dropped result.
        QCOMPARE(server.seenRequests().back().header("Authorization"), QByteArray("Bearer sk-or-v1-new"));
    }

    void aKeyringThatDoesNotAnswerIsReported() {
        // A keyring call that may not take any time at all cannot finish before its time-out.
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(0),
                                CloudKeyTesters::openRouter(deadOrigin()));
        QSignalSpy saved(&section, &CloudKeySection::saved);
        section.save(QStringLiteral("sk-or-v1-typed"));
        // Even with no time allowed, the failure is reported later and not from within `save`, so
        // the section counts as writing at first.
        QVERIFY(section.isWriting());
        settle(section);
        QCOMPARE(section.feedback(), KeyringKeyWriter::saveFailure());
        QCOMPARE(section.confirmation(), QString()); // a failed save is never confirmed
        QCOMPARE(saved.count(), 0);                  // the typed key stays in its field
        section.remove();
        settle(section);
        QCOMPARE(section.feedback(), KeyringKeyWriter::deleteFailure());
    }

    void theMachineWideKeyIsTheOneTested() {
        // Without the needed rights the test is skipped instead of failing, so a run as a normal
        // user does not cover this case.
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("provisioning a trusted machine-wide item needs root");
        m_machine.provision(m_service, QString(KeychainAccounts::llmApiKey), "sk-or-v1-machine");
        const auto server = keyEndpoint(200, "{}");
        QVERIFY(server->start());
        CloudKeySection section(QString(KeychainAccounts::llmApiKey), keychain(),
                                CloudKeyTesters::openRouter(server->url(QStringLiteral("/"))));
        // The user's own key is stored under the same account, so both are present when the test
        // picks one.
        section.save(QStringLiteral("sk-or-v1-user"));
        settle(section);
        section.test();
        settle(section);
        // The machine-wide key wins over the user's. The test has to send the key that lookup
        // really yields, or its row would describe a key that is not in use.
        QCOMPARE(server->seenRequests().at(0).header("Authorization"), QByteArray("Bearer sk-or-v1-machine"));
    }
};

QTEST_GUILESS_MAIN(TestCloudKeySection)
#include "TestCloudKeySection.moc"
