// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace vantrel::test {

/// A Secret Service secret as the D-Bus interface carries it: session, parameters, value, content type.
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace vantrel::test

Q_DECLARE_METATYPE(vantrel::test::DBusSecret)

namespace vantrel::test {

/**
 * A gnome-keyring of this test process's own, on a D-Bus session bus of its own, so a test may slow it
 * down (the daemon stopped, as a desktop busy with its password prompt) or lock it without touching the
 * keyring other tests share. start() must run before this process reaches any keyring: the keyring
 * library picks its bus once. Without a display, so a password prompt fails rather than waits.
 *
 * The bus and the daemon end with this process (PR_SET_PDEATHSIG), after its last keyring call: the keyring
 * library ends the process when its bus goes, so they are not stopped before. The processes are therefore
 * never deleted (a QProcess kills its program when deleted).
 */
class PrivateKeyring {
public:
    void start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        for (QProcess* process : {m_bus, m_keyring})
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_bus->setProcessEnvironment(environment);
        m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        QVERIFY(m_bus->waitForStarted());
        QVERIFY(m_bus->waitForReadyRead(10000));
        const QByteArray address = m_bus->readLine().trimmed();
        QVERIFY(!address.isEmpty());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        m_keyring->setProcessEnvironment(environment);
        m_keyring->start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring->waitForStarted());
        m_keyring->write(password);
        m_keyring->closeWriteChannel();
        m_connection = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("privateKeyring"));
        QVERIFY(m_connection.isConnected());
        QVERIFY(
            QTest::qWaitFor([this] { return m_connection.interface()->isServiceRegistered(service).value(); }, 10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qDBusRegisterMetaType<DBusSecret>();
    }

    /// The daemon stops answering (its requests wait), then answers again.
    void pause() const { QCOMPARE(::kill(pid_t(m_keyring->processId()), SIGSTOP), 0); }
    void resume() const { QCOMPARE(::kill(pid_t(m_keyring->processId()), SIGCONT), 0); }

    /// Locks the login keyring, as the desktop does when the screen locks.
    void lock() const {
        QDBusInterface secrets(service, QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"), m_connection);
        const QDBusMessage reply =
            secrets.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{login()}));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    /// Unlocks it with its password, as the clinician does at the desktop's prompt.
    void unlock() const {
        QDBusInterface secrets(service, QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"), m_connection);
        const QDBusMessage opened = secrets.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                                 QVariant::fromValue(QDBusVariant(QString())));
        QVERIFY2(opened.type() == QDBusMessage::ReplyMessage, qPrintable(opened.errorMessage()));
        const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
        QDBusInterface keyring(service, QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                               m_connection);
        const QDBusMessage reply =
            keyring.call(QStringLiteral("UnlockWithMasterPassword"), QVariant::fromValue(login()),
                         QVariant::fromValue(DBusSecret{session, {}, password, QStringLiteral("text/plain")}));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

private:
    static inline const QString service = QStringLiteral("org.freedesktop.secrets");
    static inline const QByteArray password = QByteArrayLiteral("private-keyring");
    static QDBusObjectPath login() {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"));
    }

    QTemporaryDir m_home;
    QProcess* m_bus = new QProcess;
    QProcess* m_keyring = new QProcess;
    QDBusConnection m_connection{QStringLiteral("unconnected")};
};

} // namespace vantrel::test
