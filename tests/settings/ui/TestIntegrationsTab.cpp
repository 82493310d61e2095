// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "core/KeychainAccounts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/ResearchSignIn.h"
#include "settings/IntegrationsSettings.h"
#include "settings/ui/IntegrationsSettingsTab.h"
#include "settings/ui/StatusRow.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;

// The tab on the offscreen platform, over the Secret Service of the test services.
class TestIntegrationsTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Replaces the log's print sink with one that drops every line, keeping log text out of the
    // test output.
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    // One continuous scenario: each step starts from the state the step before left behind, so
    // steps cannot be reordered or removed on their own.
    void tabFollowsTheKeyTheSignInAndItsWait() {
        QTemporaryDir folder;
        Settings settings(folder.filePath(QStringLiteral("settings.ini")));
        settings.setValue(SettingsKeys::researchBaseUrl, QStringLiteral("https://research.example.org"));
        settings.setValue(SettingsKeys::researchMcpBaseUrl, QStringLiteral("https://mcp.research.example.org"));
        // A fresh UUID in the service name keeps this run's entries apart from those of other runs
        // and from the user's own.
        const KeychainStore keychain(QStringLiteral("com.vantrel.test.") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Registered before: Connect goes straight to the browser, which never comes back.
        QVERIFY(keychain.set(QString(KeychainAccounts::consensusClientId), QStringLiteral("client-1")));
        // Handed on by address, like the settings, so both are declared before signIn and are
        // destroyed after it.
        BoundedNetwork network;
        int opened = 0;
        ResearchSignIn::Dependencies deps;
        deps.network = &network;
        deps.settings = &settings;
        deps.keychain = keychain;
        // Counts the calls and returns true each time, so sign-in believes a browser was opened
        // and goes on waiting.
        deps.openBrowser = [&opened](const QUrl&) { return ++opened > 0; };
        ResearchSignIn signIn(std::move(deps));
        IntegrationsSettings integrations(signIn, settings, keychain);
        IntegrationsSettingsTab tab(integrations);
        // isVisible() is true only when all parent widgets are shown too, so the checks below need
        // the tab itself on screen.
        tab.show();

        // Widgets are looked up by object name. A renamed one comes back as a null pointer and
        // crashes the test instead of failing a comparison.
        auto* status = tab.findChild<StatusRow*>("connectionStatus");
        auto* connectButton = tab.findChild<QPushButton*>("connect");
        auto* cancel = tab.findChild<QPushButton*>("cancelSignIn");
        auto* disconnectButton = tab.findChild<QPushButton*>("disconnect");
        auto* input = tab.findChild<QLineEdit*>("enterpriseKeyInput");
        auto* save = tab.findChild<QPushButton*>("saveEnterpriseKey");
        auto* remove = tab.findChild<QPushButton*>("deleteEnterpriseKey");
        auto* keyFeedback = tab.findChild<QLabel*>("keyFeedback");
        auto* connectError = tab.findChild<StatusRow*>("connectError");
        QCOMPARE(status->text(), QStringLiteral("Not connected"));
        QVERIFY(connectButton->isVisible() && connectButton->isEnabled());
        QVERIFY(!disconnectButton->isVisible());
        QVERIFY(!cancel->isVisible());
        QVERIFY(!remove->isVisible());
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        QVERIFY(!save->isEnabled());
        // The caption names the host taken from the configured address, without its scheme.
        QVERIFY(tab.findChild<QLabel*>("searchCaption")
                    ->text()
                    .contains(QStringLiteral("papers on research.example.org.")));

        // Blanks enable the button but are not stored.
        QTest::keyClicks(input, QStringLiteral("   "));
        QVERIFY(save->isEnabled());
        save->click();
        // The refusal is checked right after the click, with no waiting, so blank input must be
        // rejected synchronously.
        QCOMPARE(keyFeedback->text(), IntegrationsSettings::blankKeyRefusal());
        QVERIFY(keyFeedback->isVisible());

        // A key connects at once; the field is cleared and only Delete tells a key is stored.
        input->clear();
        QTest::keyClicks(input, QStringLiteral("ent-key-1"));
        save->click();
        // The status changes some time after the click, so the event loop has to run until it
        // does.
        QVERIFY(QTest::qWaitFor([&] { return status->text() == QStringLiteral("Connected"); }, 10000));
        QCOMPARE(input->text(), QString());
        QVERIFY(remove->isVisible());
        QVERIFY(disconnectButton->isVisible());
        QVERIFY(!connectButton->isVisible());
        QVERIFY(!keyFeedback->isVisible());

        remove->click();
        // With no account signed in, the stored key was the only thing keeping the tab connected,
        // so deleting it ends the connection.
        QVERIFY(QTest::qWaitFor([&] { return status->text() == QStringLiteral("Not connected"); }, 10000));
        QVERIFY(!remove->isVisible());
        // The entry must be gone from the keychain itself, not merely from the tab.
        QCOMPARE(keychain.get(QString(KeychainAccounts::consensusEnterpriseKey)), std::nullopt);

        // Connect waits for the browser with Cancel; cancelling shows no error.
        connectButton->click();
        // The button changes and locks within the click itself, which keeps a second click from
        // starting another sign-in.
        QCOMPARE(connectButton->text(), QStringLiteral("Waiting for browser\u2026"));
        QVERIFY(!connectButton->isEnabled());
        // Waits until the browser has been requested, so that Cancel interrupts a sign-in that is
        // really under way.
        QVERIFY(QTest::qWaitFor([&] { return opened == 1; }, 10000));
        QVERIFY(cancel->isVisible());
        cancel->click();
        QVERIFY(QTest::qWaitFor([&] { return connectButton->isEnabled(); }, 10000));
        QCOMPARE(connectButton->text(), QStringLiteral("Connect Consensus account"));
        QVERIFY(!cancel->isVisible());
        QVERIFY(!connectError->isVisible());

        // An address that is not https is refused and named; the stored one stays.
        auto* mcp = tab.findChild<QLineEdit*>("researchMcpBaseUrl");
        QCOMPARE(mcp->text(), QStringLiteral("https://mcp.research.example.org"));
        mcp->setText(QStringLiteral("http://mcp.research.example.org"));
        // setText() does not emit editingFinished as a user leaving the field would, so the signal
        // is raised by hand.
        Q_EMIT mcp->editingFinished();
        QCOMPARE(tab.findChild<QLabel*>("addressFeedback")->text(), IntegrationsSettings::badAddress());
        QCOMPARE(settings.stringValue(SettingsKeys::researchMcpBaseUrl.name),
                 QStringLiteral("https://mcp.research.example.org"));

        // A failed sign-in names why, with the address now unusable.
        settings.setValue(SettingsKeys::researchBaseUrl, QStringLiteral("http://research.example.org"));
        connectButton->click();
        QVERIFY(QTest::qWaitFor([&] { return connectError->isVisible(); }, 10000));
        QVERIFY(connectError->text().startsWith(QStringLiteral("The research service's addresses must be")));
        // The enterprise key went with Delete earlier; this removes the other entry the test put
        // in the keychain.
        QVERIFY(keychain.remove(QString(KeychainAccounts::consensusClientId)));
    }
};

// Creates a full QApplication, which widgets require.
QTEST_MAIN(TestIntegrationsTab)
#include "TestIntegrationsTab.moc"
