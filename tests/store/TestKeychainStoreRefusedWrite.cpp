// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeychainStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace vantrel;

/**
 * A keyring that refuses a write after it has allowed the deletion: the user's item lives in the keyring's
 * session collection, which stays unlocked, while the default collection, where new items go, is locked.
 * Locking it needs a keyring of this test's own (a D-Bus session and a gnome-keyring started here), since
 * the shared one of the test services serves other tests meanwhile.
 */
class TestKeychainStoreRefusedWrite : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    const QString m_service = QStringLiteral("com.vantrel.test.refused");
    const QString m_account = QStringLiteral("consensus-enterprise-key");

    static QByteArray tool(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.start(QStringLiteral("secret-tool"), arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(10000);
        return process.readAllStandardOutput();
    }

    static bool call(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    QByteArray lookup() const {
        return tool({QStringLiteral("lookup"), QStringLiteral("server"), m_service, QStringLiteral("user"), m_account});
    }

private Q_SLOTS:
    void initTestCase() {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QSKIP("needs D-Bus, gnome-keyring and its tools");
        // Before anything in this process reaches D-Bus: the session bus and the keyring are this test's.
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The locked keyring asks for its password in a window that grabs the keyboard: on the shared test
        // display it would take the keys that another test types into the application's window.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // Sessions of their own: the keyring signals its whole process group when it stops.
        for (QProcess* process : {&m_bus, &m_keyring})
            process->setChildProcessModifier([] { ::setsid(); });
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted(10000));
        m_keyring.write("vantrel-test");
        QVERIFY(m_keyring.waitForBytesWritten(10000));
        m_keyring.closeWriteChannel();
        QVERIFY(QTest::qWaitFor(
            [] {
                return call(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                          QStringLiteral("--dest=org.freedesktop.secrets"),
                                                          QStringLiteral("/org/freedesktop/secrets"),
                                                          QStringLiteral("org.freedesktop.DBus.Peer.Ping")});
            },
            10000));
        // A first item in the default collection makes the keyring create it, unlocked with the password.
        tool({QStringLiteral("store"), QStringLiteral("--label=first"), QStringLiteral("server"), m_service,
              QStringLiteral("user"), QStringLiteral("first")},
             "first");
        QVERIFY(!tool({QStringLiteral("lookup"), QStringLiteral("server"), m_service, QStringLiteral("user"),
                       QStringLiteral("first")})
                     .isEmpty());
    }

    void cleanupTestCase() {
        // The keyring library's D-Bus connection ends the process with SIGTERM once its bus goes away.
        std::signal(SIGTERM, SIG_IGN);
        for (QProcess* process : {&m_keyring, &m_bus}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    void refusedWriteKeepsTheOldValue() {
        // Laid out as the keyring library the store uses lays out its items.
        tool({QStringLiteral("store"), QStringLiteral("--label=old"), QStringLiteral("--collection=session"),
              QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"), QStringLiteral("server"), m_service,
              QStringLiteral("user"), m_account, QStringLiteral("type"), QStringLiteral("plaintext")},
             "old key");
        QCOMPARE(lookup(), QByteArray("old key"));
        const KeychainStore store(m_service, MachineSecretStore(m_home.filePath(QStringLiteral("machine"))), 3000);
        QVERIFY(call(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                      QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                      QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")}));

        QVERIFY(!store.set(m_account, QStringLiteral("new key")));
        QCOMPARE(lookup(), QByteArray("old key"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStoreRefusedWrite)
#include "TestKeychainStoreRefusedWrite.moc"
