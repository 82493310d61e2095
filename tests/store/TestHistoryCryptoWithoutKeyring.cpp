// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryCrypto.h"
#include "store/SealedBytes.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace vantrel;

namespace {

// Before anything connects: a session bus that does not exist, so no keyring can be reached.
const bool noKeyring = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-bus", 1);
    ::unsetenv("DISPLAY");
    // The value itself says nothing; returning one lets the lambda run as an initialiser, before
    // main creates the application.
    return true;
}();

} // namespace

class TestHistoryCryptoWithoutKeyring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyThatCannotBeStoredSealsNothing() {
        QVERIFY(noKeyring);
        QTemporaryDir folder;
        // The machine-wide store points at a path that is never created in the empty folder, so it
        // cannot supply a key either.
        const HistoryCrypto crypto(KeychainStore(QStringLiteral("com.vantrel.test.nokeyring"),
                                                 MachineSecretStore(folder.filePath(QStringLiteral("none"))), 3000),
                                   folder.path());
        const Result<QByteArray> sealed = test::sealed(crypto, "text");
        QVERIFY(!sealed.ok());
        QCOMPARE(sealed.error(), HistoryCrypto::error(HistoryCrypto::CryptoError::keyUnavailable));
        // Without sealed files a new key would be allowed, so the failure above comes from the
        // keyring alone.
        QVERIFY(!crypto.hasSealedFiles());
    }
};

QTEST_GUILESS_MAIN(TestHistoryCryptoWithoutKeyring)
#include "TestHistoryCryptoWithoutKeyring.moc"
