// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeychainStore.h"
#include "store/KeyringWorker.h"
#include "store/SecretCache.h"
#include "support/MachineSecretFixture.h"

#include <QProcess>
#include <QTest>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <memory>

using namespace vantrel;

// Runs against the user's real Secret Service (the test command starts a private, unlocked gnome-keyring).
// Every test uses a service name of its own, so parallel test processes never share items.
class TestKeychainStore : public QObject {
    Q_OBJECT

    QString m_service;
    test::MachineSecretFixture m_machine;

    KeychainStore store() const { return KeychainStore(m_service, MachineSecretStore(m_machine.root())); }

    /// How many items the keyring holds for the account, counted by the keyring's own command-line tool.
    int itemCount(const QString& account) const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), m_service,
                    QStringLiteral("user"), account});
        if (!tool.waitForFinished(10000))
            return -1;
        const QByteArray listing = tool.readAllStandardOutput() + tool.readAllStandardError();
        return int(listing.count("\nlabel = ") + (listing.startsWith("label = ") ? 1 : 0));
    }

    /// The item's secret as the keyring's command-line tool shows it.
    QByteArray lookup(const QString& account) const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), m_service, QStringLiteral("user"), account});
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput();
    }

    /// Deletes the item with the keyring's command-line tool, behind every KeychainStore's back.
    void clearBehindTheBack(const QString& account) const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("clear"), QStringLiteral("server"), m_service, QStringLiteral("user"), account});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(itemCount(account), 0);
    }

    /// Writes with the keyring library itself, on the keyring thread: its job queue belongs to one thread, and
    /// a job run from here would be finished there after this thread had deleted it.
    void writeRawBytes(const QString& account, const QByteArray& bytes) const {
        auto written = std::make_shared<std::promise<void>>();
        std::future<void> done = written->get_future();
        KeyringWorker::instance().post([service = m_service, account, bytes, written] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            job->setBinaryData(bytes);
            QObject::connect(job, &QKeychain::Job::finished, job, [written] { written->set_value(); });
            job->start();
        });
        QCOMPARE(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

private Q_SLOTS:
    void init() {
        m_service = QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void cleanup() {
        for (const char* account : {"history-encryption-key", "consensus-oauth", "llm-api-key", "raw"})
            store().remove(QString::fromLatin1(account));
    }

    void missingItemsYieldNothing() {
        QCOMPARE(store().get(QStringLiteral("llm-api-key")), std::nullopt);
        QCOMPARE(store().getFromSystemKeychain(QStringLiteral("llm-api-key")), std::nullopt);
        QCOMPARE(store().read(QStringLiteral("llm-api-key")), std::nullopt);
    }

    void setReplacesTheOneItem() {
        const QString account = QStringLiteral("llm-api-key");
        store().set(account, QStringLiteral("first"));
        store().set(account, QStringLiteral("sëcond – ключ"));
        QCOMPARE(store().get(account), QStringLiteral("sëcond – ключ"));
        QCOMPARE(itemCount(account), 1);
        QCOMPARE(QString::fromUtf8(lookup(account)), QStringLiteral("sëcond – ключ")); // plain text, as others see it
    }

    void setReplacesAnItemWrittenAsBytes() {
        // Stored with other attributes than a text item, so a write does not replace it by itself.
        const QString account = QStringLiteral("llm-api-key");
        writeRawBytes(account, "old bytes");
        QVERIFY(store().set(account, QStringLiteral("new text")));
        QCOMPARE(itemCount(account), 1);
        QCOMPARE(QString::fromUtf8(lookup(account)), QStringLiteral("new text"));
        clearBehindTheBack(account);
        writeRawBytes(account, "behind the back");
        QCOMPARE(store().get(account), QStringLiteral("new text")); // the process's memory of the write
    }

    void removeDeletesAndToleratesMissingItems() {
        const QString account = QStringLiteral("consensus-oauth");
        store().remove(account); // nothing stored yet: no effect, no report
        store().set(account, QStringLiteral("{\"token\":1}"));
        store().remove(account);
        QCOMPARE(store().get(account), std::nullopt);
        QCOMPARE(itemCount(account), 0);
    }

    void bytesThatAreNotUtf8YieldNothing() {
        writeRawBytes(QStringLiteral("raw"), QByteArray("\xff\xfe key", 6));
        QCOMPARE(store().get(QStringLiteral("raw")), std::nullopt);
        writeRawBytes(QStringLiteral("raw"), QByteArray("plain key"));
        QCOMPARE(store().get(QStringLiteral("raw")), QStringLiteral("plain key"));
    }

    void aSecretReachesTheKeyringOnce() {
        const QString account = QStringLiteral("llm-api-key");
        writeRawBytes(account, "stored earlier");
        QCOMPARE(store().get(account), QStringLiteral("stored earlier"));
        clearBehindTheBack(account);
        QCOMPARE(store().get(account), QStringLiteral("stored earlier")); // another store: the process's memory
        QCOMPARE(store().read(account), QStringLiteral("stored earlier"));

        const QString missing = QStringLiteral("consensus-oauth");
        QCOMPARE(store().get(missing), std::nullopt);
        writeRawBytes(missing, "added behind the back");
        QCOMPARE(store().get(missing), std::nullopt); // a missing item is remembered too
    }

    // What Settings does to a key (save, delete) is what every reader knows next, missing included.
    void writesAndDeletionsKeepTheMemoryCurrent() {
        const QString account = QStringLiteral("llm-api-key");
        QCOMPARE(store().get(account), std::nullopt);
        QVERIFY(store().set(account, QStringLiteral("written")));
        QCOMPARE(QString::fromUtf8(lookup(account)), QStringLiteral("written"));
        clearBehindTheBack(account);
        QCOMPARE(store().get(account), QStringLiteral("written"));
        QCOMPARE(store().readKnown(account), QStringLiteral("written"));

        QVERIFY(store().remove(account));
        writeRawBytes(account, "after removal");
        QCOMPARE(store().get(account), std::nullopt); // the deletion is remembered as a missing item
        QCOMPARE(store().readKnown(account), std::nullopt);
    }

    // The GUI thread's read: never waits for the keyring, and learns in the background.
    void knownReadsAnswerWithoutTheKeyring() {
        const QString stored = QStringLiteral("llm-api-key");
        writeRawBytes(stored, "in the keyring");
        QCOMPARE(store().readKnown(stored), std::nullopt); // not read yet: nothing this time, and a read starts
        QTRY_COMPARE(store().readKnown(stored), QStringLiteral("in the keyring"));

        const QString missing = QStringLiteral("consensus-oauth");
        QCOMPARE(store().readKnown(missing), std::nullopt);
        QTRY_VERIFY(SecretCache::instance().lookup(m_service, missing).isKnown);
        writeRawBytes(missing, "added behind the back");
        QCOMPARE(store().readKnown(missing), std::nullopt); // known to be missing: the keyring is not asked again
        QVERIFY(store().set(missing, QStringLiteral("saved")));
        QCOMPARE(store().readKnown(missing), QStringLiteral("saved"));
    }

    void keyringCallsRunNoEventLoopOnTheCaller() {
        bool ran = false;
        QMetaObject::invokeMethod(
            this, [&ran] { ran = true; }, Qt::QueuedConnection);
        const QString account = QStringLiteral("history-encryption-key");
        QVERIFY(store().set(account, QStringLiteral("value")));
        QCOMPARE(store().get(QStringLiteral("consensus-oauth")), std::nullopt);
        QVERIFY(store().remove(account));
        QVERIFY(!ran); // a queued event could otherwise start work inside the call
        QTRY_VERIFY(ran);
    }

    void readOrderFollowsTheAccount_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("machineValue"); // null: not provisioned
        QTest::addColumn<QString>("userValue");    // null: not stored
        QTest::addColumn<QString>("expected");     // null: nothing
        const QString key = QStringLiteral("history-encryption-key");
        const QString oauth = QStringLiteral("consensus-oauth");
        const QString none;
        QTest::newRow("history key: machine wins") << key << "machine"
                                                   << "user"
                                                   << "machine";
        QTest::newRow("history key: user when machine has none") << key << none << "user"
                                                                 << "user";
        QTest::newRow("history key: machine alone") << key << "machine" << none << "machine";
        QTest::newRow("history key: neither") << key << none << none << none;
        QTest::newRow("API key: machine wins") << QStringLiteral("llm-api-key") << "machine"
                                               << "user"
                                               << "machine";
        QTest::newRow("research token: user wins") << oauth << "machine"
                                                   << "user"
                                                   << "user";
        QTest::newRow("research token: machine when user has none") << oauth << "machine" << none << "machine";
    }
    void readOrderFollowsTheAccount() {
        QFETCH(QString, account);
        QFETCH(QString, machineValue);
        QFETCH(QString, userValue);
        QFETCH(QString, expected);
        if (!machineValue.isNull()) {
            if (!test::MachineSecretFixture::canProvision())
                QSKIP("a trusted machine-wide store must be owned by root");
            m_machine.provision(m_service, account, machineValue.toUtf8());
        }
        if (!userValue.isNull())
            store().set(account, userValue);

        const std::optional<QString> value = store().read(account);
        QCOMPARE(value.value_or(QString()), expected);
        QCOMPARE(value.has_value(), !expected.isNull());
    }

    void writesNeverTouchTheMachineStore() {
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        const QString account = QStringLiteral("llm-api-key");
        m_machine.provision(m_service, account, "machine");
        store().set(account, QStringLiteral("user"));
        QCOMPARE(store().getFromSystemKeychain(account), QStringLiteral("machine"));
        QCOMPARE(store().get(account), QStringLiteral("user"));
        store().remove(account);
        QCOMPARE(store().get(account), std::nullopt);
        QCOMPARE(store().read(account), QStringLiteral("machine"));
    }

    void unusableMachineStoreFallsBackToTheUser() {
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        const QString account = QStringLiteral("history-encryption-key");
        m_machine.provision(m_service, account, "planted");
        ::chmod(QFile::encodeName(m_machine.itemPath(m_service, account)).constData(), 0666);
        store().set(account, QStringLiteral("user"));
        QCOMPARE(store().getFromSystemKeychain(account), std::nullopt);
        QCOMPARE(store().read(account), QStringLiteral("user"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "TestKeychainStore.moc"
