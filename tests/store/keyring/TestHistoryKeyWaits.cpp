// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "store/DictationHistoryStore.h"
#include "store/FileBytes.h"
#include "store/HistoryStoreChecks.h"
#include "store/SecretCache.h"
#include "support/MachineSecretFixture.h"
#include "support/PrivateKeyring.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <memory>

using namespace vantrel;
using test::settle;
using test::titles;

namespace {

DictationHistoryItem makeItem(const QString& title) {
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.transcriptText = title + QStringLiteral(" transcript");
    return item;
}

// Short, so the test waits less than a desktop would; what a time-out means does not depend on its length.
constexpr int slowKeyringTimeoutMs = 400;

/// Counts the keyring reads that ran into their time-out (each one a prompt the desktop shows again) while it lives.
class KeyringTimeOuts {
public:
    KeyringTimeOuts() {
        s_count = 0;
        s_previous = qInstallMessageHandler(record);
    }
    ~KeyringTimeOuts() { qInstallMessageHandler(s_previous); }
    KeyringTimeOuts(const KeyringTimeOuts&) = delete;
    KeyringTimeOuts& operator=(const KeyringTimeOuts&) = delete;

    int count() const { return s_count; }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QStringLiteral("the keyring did not answer within")))
            ++s_count;
        s_previous(type, context, message);
    }
    static inline std::atomic<int> s_count = 0; // the keyring's thread reports them
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

/// The history's key when the keyring is slow to answer or locked: a real gnome-keyring of this process's own.
class TestHistoryKeyWaits : public QObject {
    Q_OBJECT

    test::PrivateKeyring m_keyring;
    test::MachineSecretFixture m_machine;
    QTemporaryDir m_folder;
    std::unique_ptr<Settings> m_settings;
    QString m_service;

    HistoryCrypto crypto(int timeoutMs = KeychainStore::defaultTimeoutMs) const {
        return HistoryCrypto(KeychainStore(m_service, MachineSecretStore(m_machine.root()), timeoutMs),
                             m_folder.path());
    }
    QString historyPath() const { return crypto().filePath(HistoryCrypto::historyFileName); }

    /// A history saved in an earlier run, whose key this process has not read yet.
    void saveInAnEarlierRun(const QString& title) {
        {
            DictationHistoryStore store(crypto(), *m_settings);
            store.load();
            settle(store);
            store.insert(makeItem(title));
            settle(store);
        }
        QVERIFY(QFile::exists(historyPath()));
        SecretCache::instance().forget(m_service, QString(KeychainAccounts::historyEncryptionKey));
    }

private Q_SLOTS:
    void initTestCase() { m_keyring.start(); }
    void init() {
        m_service = QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_settings = std::make_unique<Settings>(QDir(m_folder.path()).filePath(m_service + QStringLiteral(".conf")));
        QFile::remove(historyPath());
        QFile::remove(historyPath() + QStringLiteral(".bak"));
    }

    // A keyring that leaves its unlock prompt unanswered (or whose prompt is cancelled) is asked once per start
    // and once per Try Again, never by itself: each ask would put the prompt back over the window.
    void aSlowKeyringIsAskedOnceAndAgainOnlyAtTryAgain() {
        saveInAnEarlierRun(QStringLiteral("saved"));
        const QByteArray saved = test::readBytes(historyPath());
        const KeyringTimeOuts timeOuts;
        m_keyring.pause();
        DictationHistoryStore store(crypto(slowKeyringTimeoutMs), *m_settings);
        QSignalSpy failures(&store, &DictationHistoryStore::loadFailureChanged);
        store.load();
        QVERIFY(QTest::qWaitFor([&] { return store.isWaitingForKey(); }, 10000));
        store.insert(makeItem(QStringLiteral("while waiting")));
        store.insert(makeItem(QStringLiteral("and more")));
        QTest::qWait(3 * slowKeyringTimeoutMs); // time for more asks: none comes, nor a failure
        QCOMPARE(timeOuts.count(), 1);
        QVERIFY(store.isWaitingForKey());
        QCOMPARE(failures.count(), 0);
        QVERIFY(store.holdsUnsavedChanges());
        QCOMPARE(test::readBytes(historyPath()), saved);

        store.tryAgain(); // still unanswered: one more ask, and waiting again
        QVERIFY(QTest::qWaitFor([&] { return timeOuts.count() == 2 && !store.isLoading(); }, 10000));
        QVERIFY(store.isWaitingForKey());

        m_keyring.resume(); // unlocked meanwhile: opened at the clinician's Try Again, not before
        QTest::qWait(3 * slowKeyringTimeoutMs);
        QVERIFY(store.isWaitingForKey());
        store.tryAgain();
        settle(store);
        QCOMPARE(timeOuts.count(), 2);
        QVERIFY(!store.isWaitingForKey());
        QCOMPARE(store.loadFailure(), std::nullopt);
        QVERIFY(!store.holdsUnsavedChanges());
        QCOMPARE(titles(store), (QStringList{"and more", "while waiting", "saved"}));
        DictationHistoryStore reopened(crypto(), *m_settings);
        reopened.load();
        settle(reopened);
        QCOMPARE(titles(reopened), (QStringList{"and more", "while waiting", "saved"}));
    }

    void aLockedKeyringPausesSavingAndSaysSo() {
        saveInAnEarlierRun(QStringLiteral("saved"));
        const QByteArray saved = test::readBytes(historyPath());
        m_keyring.lock();
        DictationHistoryStore store(crypto(), *m_settings);
        store.load();
        settle(store);
        // The keyring library answers for a locked keyring as for one without the key: the cause says both.
        QVERIFY(store.loadFailure().has_value());
        QCOMPARE(*store.loadFailure(), HistoryCrypto::error(HistoryCrypto::CryptoError::keyUnavailable).message);
        QVERIFY(store.loadFailure()->contains(QStringLiteral("locked")));
        QVERIFY2(!store.document().canSetAside(), "a locked keyring is unlocked, not set aside");
        store.insert(makeItem(QStringLiteral("while locked")));
        settle(store);
        QVERIFY(store.holdsUnsavedChanges());
        QCOMPARE(test::readBytes(historyPath()), saved); // nothing written over what could not be opened

        m_keyring.unlock();
        store.tryAgain(); // the banner's Try Again: the keyring is asked again, not this process's memory
        settle(store);
        QCOMPARE(store.loadFailure(), std::nullopt);
        QVERIFY(!store.holdsUnsavedChanges());
        QCOMPARE(titles(store), (QStringList{"while locked", "saved"}));
    }
};

QTEST_GUILESS_MAIN(TestHistoryKeyWaits)
#include "TestHistoryKeyWaits.moc"
