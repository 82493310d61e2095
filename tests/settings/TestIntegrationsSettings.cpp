// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/ResearchSignIn.h"
#include "settings/IntegrationsSettings.h"
#include "support/MachineSecretFixture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;

// Runs against the Secret Service of the test services, under a keyring service of each test's own.
class TestIntegrationsSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Its root goes into the keychain that init() builds, so an item provisioned here is visible
    // through m_keychain. The fixture outlives single tests, and the random service name keeps one
    // test's items apart from the next.
    test::MachineSecretFixture m_machine;
    BoundedNetwork m_network;
    // Declared ahead of the sign-in and the integrations object, which are given its address and a
    // reference to it. Members are destroyed in reverse order, so both are gone before the
    // settings are.
    std::unique_ptr<Settings> m_settings;
    KeychainStore m_keychain;
    QList<QUrl> m_opened;
    std::unique_ptr<ResearchSignIn> m_signIn;
    std::unique_ptr<IntegrationsSettings> m_integrations;

    /// Refreshes and waits for the answer.
    bool statusRead() {
        bool answered = false;
        // Connected before the refresh is asked for, so an answer that arrives during the call
        // itself is counted too.
        const QMetaObject::Connection connection =
            connect(m_integrations.get(), &IntegrationsSettings::changed, this, [&answered] { answered = true; });
        m_integrations->refreshStatus();
        // Runs the event loop until the flag is set or ten seconds have passed. The result says
        // only that changed() was emitted; callers check the status themselves.
        const bool ok = QTest::qWaitFor([&answered] { return answered; }, 10000);
        // The lambda writes to a local variable, so the connection must end before this function
        // returns. Otherwise a later changed() would write to a dead stack slot.
        disconnect(connection);
        return ok;
    }

    // Reads the keychain directly instead of asking m_integrations, so tests compare what was
    // really stored with what the object reports. An account without a value gives nullopt.
    std::optional<QString> storedKey() const {
        return m_keychain.get(QString(KeychainAccounts::consensusEnterpriseKey));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so every row starts
    // with an unused settings file, an unused keyring service and newly built objects.
    void init() {
        m_settings = std::make_unique<Settings>(m_folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // Set before the sign-in and the integrations object are built from it, so that all of
        // them work under the same service name and machine-wide root.
        m_keychain =
            KeychainStore(QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          MachineSecretStore(m_machine.root()));
        m_opened.clear();
        ResearchSignIn::Dependencies deps;
        deps.network = &m_network;
        deps.settings = m_settings.get();
        deps.keychain = m_keychain;
        deps.loopbackHttp = ResearchAddress::LoopbackHttp::allowed;
        // Returning true reports the browser as opened, so the sign-in goes on to wait for it
        // instead of failing at this step.
        deps.openBrowser = [this](const QUrl& url) {
            m_opened.append(url);
            return true;
        };
        m_signIn = std::make_unique<ResearchSignIn>(std::move(deps));
        m_integrations = std::make_unique<IntegrationsSettings>(*m_signIn, *m_settings, m_keychain);
    }

    // The integrations object refers to the sign-in, so it has to be destroyed first. With both
    // gone, the next init() can replace m_settings without leaving either one pointing at the old
    // object.
    void cleanup() {
        m_integrations.reset();
        m_signIn.reset();
        // Also runs after tests that stored no key, so removing an absent account has to count as
        // success.
        QVERIFY(m_keychain.remove(QString(KeychainAccounts::consensusEnterpriseKey)));
    }

    void addressesMustBeHttps_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("loopbackAllowed");
        QTest::addColumn<QString>("stored"); // "-": refused, the earlier value kept
        QTest::newRow("https origin") << "https://research.example.org" << false << "https://research.example.org";
        QTest::newRow("trimmed, trailing slash dropped")
            << "  https://research.example.org/api/ " << false << "https://research.example.org/api";
        // Blank input is accepted and stores an empty address. That differs from a refusal, which
        // is marked "-" and keeps the earlier value.
        QTest::newRow("blank clears") << "   " << false << "";
        QTest::newRow("plain http") << "http://research.example.org" << false << "-";
        QTest::newRow("loopback http in the app") << "http://127.0.0.1:8080" << false << "-";
        // Same address as the row above, with only the flag changed. The next row shows that the
        // flag covers loopback hosts alone: http to a remote host stays refused.
        QTest::newRow("loopback http in tests") << "http://127.0.0.1:8080" << true << "http://127.0.0.1:8080";
        QTest::newRow("remote http in tests") << "http://research.example.org" << true << "-";
        QTest::newRow("with user") << "https://me@research.example.org" << false << "-";
        QTest::newRow("with query") << "https://research.example.org?x=1" << false << "-";
        QTest::newRow("no host") << "https:///path" << false << "-";
        QTest::newRow("other scheme") << "ftp://research.example.org" << false << "-";
    }

    void addressesMustBeHttps() {
        QFETCH(QString, typed);
        QFETCH(bool, loopbackAllowed);
        QFETCH(QString, stored);
        // A separate object is needed because the loopback rule is fixed at construction, and the
        // one from init() is built without naming it.
        IntegrationsSettings integrations(*m_signIn, *m_settings, m_keychain,
                                          loopbackAllowed ? ResearchAddress::LoopbackHttp::allowed
                                                          : ResearchAddress::LoopbackHttp::refused);
        // With a sign-in address present, clearing the search address in the blank row still
        // leaves one of the two set. Without it, the feedback would be the notice for having
        // neither, and the last comparison would fail.
        m_settings->setValue(SettingsKeys::researchBaseUrl, QStringLiteral("https://signin.example.org"));
        m_settings->setValue(SettingsKeys::researchMcpBaseUrl, QStringLiteral("https://before.example.org"));
        const bool accepted = integrations.setAddress(SettingsKeys::researchMcpBaseUrl, typed);
        QCOMPARE(accepted, stored != QLatin1String("-"));
        QCOMPARE(integrations.address(SettingsKeys::researchMcpBaseUrl),
                 accepted ? stored : QStringLiteral("https://before.example.org"));
        QCOMPARE(integrations.addressFeedback(), accepted ? QString() : IntegrationsSettings::badAddress());
    }

    void withNeitherAddressTheSettingsSayWhatTheyAre() {
        IntegrationsSettings integrations(*m_signIn, *m_settings, m_keychain, ResearchAddress::LoopbackHttp::refused);
        m_settings->remove(SettingsKeys::researchBaseUrl);
        m_settings->remove(SettingsKeys::researchMcpBaseUrl);
        const QString unset = integrations.addressFeedback();
        // Checks for the phrases a user needs and leaves the rest of the wording free to change.
        for (const char* part : {"sign-in address", "search address", "given by the service", "stays off"})
            QVERIFY2(unset.contains(QLatin1String(part)), qPrintable(unset));
        // One address is enough to silence the notice; the search address is still unset here.
        QVERIFY(integrations.setAddress(SettingsKeys::researchBaseUrl, QStringLiteral("https://signin.example.org")));
        QCOMPARE(integrations.addressFeedback(), QString());
        // A single blank clears the address again, so the same notice must return. The feedback
        // therefore follows the current settings and isn't shown just once.
        QVERIFY(integrations.setAddress(SettingsKeys::researchBaseUrl, QStringLiteral(" ")));
        QCOMPARE(integrations.addressFeedback(), unset);
    }

    void theSearchCaptionSaysWhetherTheQuestionIsChecked() {
        int changes = 0;
        connect(m_integrations.get(), &IntegrationsSettings::changed, this, [&changes] { ++changes; });
        const QString off = m_integrations->searchCaption();
        QVERIFY2(off.contains(QStringLiteral("sent as extracted, unchecked")), qPrintable(off));
        QVERIFY2(!off.contains(QStringLiteral("patient details \u2014")), qPrintable(off));

        // Written through Settings, not through the integrations object, which must notice the
        // change by itself. The count is checked without waiting, so changed() has to be emitted
        // once during this call.
        m_settings->setValue(SettingsKeys::redactPII, true);
        QCOMPARE(changes, 1);
        const QString on = m_integrations->searchCaption();
        QVERIFY2(on.contains(QStringLiteral("a question that holds patient identifiers is not sent")), qPrintable(on));
        QVERIFY(!on.contains(QStringLiteral("unchecked")));
    }

    void enterpriseKeyIsTrimmedAndChecked_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("feedback");
        // The newline at the end is trimmed away with the spaces. The rows below show that a line
        // break or tab between other characters is refused, not removed.
        QTest::newRow("trimmed") << "  ent-key-1 \n"
                                 << "ent-key-1" << QString();
        QTest::newRow("blanks") << "   " << QString() << IntegrationsSettings::blankKeyRefusal();
        QTest::newRow("line break inside")
            << "ent\r\nX-Other: 1" << QString() << IntegrationsSettings::unusableKeyRefusal();
        QTest::newRow("tab inside") << "ent\tkey" << QString() << IntegrationsSettings::unusableKeyRefusal();
    }

    void enterpriseKeyIsTrimmedAndChecked() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, feedback);
        bool saved = false;
        connect(m_integrations.get(), &IntegrationsSettings::keySaved, this, [&saved] { saved = true; });
        m_integrations->saveEnterpriseKey(typed);
        // Only an accepted key emits keySaved(), so waiting for it in a refused row would use up
        // the full ten seconds and fail.
        if (!stored.isEmpty())
            QVERIFY(QTest::qWaitFor([&saved] { return saved; }, 10000));
        QVERIFY(QTest::qWaitFor([this] { return !m_integrations->isWritingKey(); }, 10000));
        QCOMPARE(m_integrations->keyFeedback(), feedback);
        // A missing entry is turned into an empty string, which is how the table writes "nothing
        // stored".
        QCOMPARE(storedKey().value_or(QString()), stored);
        QCOMPARE(saved, !stored.isEmpty());
    }

    void keyAndSignInDecideTheStatus() {
        QVERIFY(statusRead());
        QCOMPARE(m_integrations->status().text, QStringLiteral("Not connected"));
        QVERIFY(!m_integrations->hasEnterpriseKey());

        // No sign-in has taken place, so the enterprise key alone must be enough to change the
        // status to connected.
        m_integrations->saveEnterpriseKey(QStringLiteral("ent-key-1"));
        QVERIFY(QTest::qWaitFor([this] { return m_integrations->isConnected(); }, 10000));
        QCOMPARE(m_integrations->status(), (StatusLine{QStringLiteral("checkmark.seal.fill"),
                                                       QStringLiteral("Connected"), StatusLine::Tone::working}));
        QVERIFY(m_integrations->hasEnterpriseKey());

        // Signing out leaves the key, which still connects; deleting it ends the connection.
        m_integrations->disconnectAccount();
        QVERIFY(statusRead());
        QVERIFY(m_integrations->isConnected());
        m_integrations->deleteEnterpriseKey();
        QVERIFY(QTest::qWaitFor([this] { return !m_integrations->isConnected(); }, 10000));
        QVERIFY(!m_integrations->hasEnterpriseKey());
        // Empty feedback means the deletion was complete. When a machine-wide key is left behind,
        // the same call reports that instead.
        QCOMPARE(m_integrations->keyFeedback(), QString());
        QCOMPARE(storedKey(), std::nullopt);
    }

    void signInWaitsCancelsAndReportsFailures() {
        m_settings->setValue(SettingsKeys::researchBaseUrl, QStringLiteral("http://127.0.0.1:9"));
        m_settings->setValue(SettingsKeys::researchMcpBaseUrl, QStringLiteral("http://127.0.0.1:9"));
        // Removed again at the end of this test, because cleanup() deletes only the enterprise
        // key.
        QVERIFY(m_keychain.set(QString(KeychainAccounts::consensusClientId), QStringLiteral("client-1")));

        // Cancelled: no message, back to idle.
        m_integrations->connectAccount();
        // Checked without running the event loop, so the connecting state has to be set before
        // connectAccount() returns.
        QVERIFY(m_integrations->isConnecting());
        // Cancelling only once the browser wait has begun tests that stage, and makes sure the one
        // address counted below has been handed over.
        QVERIFY(QTest::qWaitFor([this] { return m_signIn->isWaitingForBrowser(); }, 10000));
        m_integrations->cancelSignIn();
        QVERIFY(QTest::qWaitFor([this] { return !m_integrations->isConnecting(); }, 10000));
        QCOMPARE(m_integrations->connectError(), QString());
        QCOMPARE(m_opened.size(), 1);

        // A failure is kept until the next Connect.
        m_settings->setValue(SettingsKeys::researchBaseUrl, QStringLiteral("http://research.example.org"));
        m_integrations->connectAccount();
        QVERIFY(QTest::qWaitFor([this] { return !m_integrations->isConnecting(); }, 10000));
        QVERIFY(m_integrations->connectError().startsWith(QStringLiteral("The research service's addresses must be")));
        // A status refresh must not wipe the error, so it's read again afterwards.
        QVERIFY(statusRead());
        QVERIFY(!m_integrations->connectError().isEmpty());

        // A tab closed for good takes its waiting sign-in with it, so the next one can start.
        m_settings->setValue(SettingsKeys::researchBaseUrl, QStringLiteral("http://127.0.0.1:9"));
        m_integrations->connectAccount();
        QVERIFY(QTest::qWaitFor([this] { return m_signIn->isWaitingForBrowser(); }, 10000));
        m_integrations.reset();
        // Checked straight after the reset with no event loop in between, so destroying the
        // integrations object must itself end the wait.
        QVERIFY(!m_signIn->isWaitingForBrowser());
        QVERIFY(m_keychain.remove(QString(KeychainAccounts::consensusClientId)));
    }

    void deleteNamesAMachineWideKeyItCannotRemove() {
        // Skipping ends only this test function; cleanup() still runs.
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        // Stored under this test's own service name, the only one that m_keychain looks under.
        m_machine.provision(m_keychain.service(), QString(KeychainAccounts::consensusEnterpriseKey),
                            QByteArrayLiteral("machine-key"));
        QVERIFY(statusRead());
        QVERIFY(m_integrations->hasEnterpriseKey());

        m_integrations->deleteEnterpriseKey();
        // Waits for the feedback because hasEnterpriseKey() stays true here and so can't show that
        // the deletion has finished.
        QVERIFY(QTest::qWaitFor([this] { return !m_integrations->keyFeedback().isEmpty(); }, 10000));
        QCOMPARE(m_integrations->keyFeedback(), IntegrationsSettings::machineKeyRemains());
        QVERIFY(m_integrations->hasEnterpriseKey());
        // Deleting through the keychain can't remove this item, so its file is removed directly.
        QFile::remove(m_machine.itemPath(m_keychain.service(), QString(KeychainAccounts::consensusEnterpriseKey)));
    }
};

// No widgets are needed, but qWaitFor() depends on an event loop, which the core application
// object created here provides.
QTEST_GUILESS_MAIN(TestIntegrationsSettings)
#include "TestIntegrationsSettings.moc"
