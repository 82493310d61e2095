// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DesktopProxy.h"

#include <QMap>
#include <QTest>

using namespace vantrel;

using Environment = QMap<QByteArray, QByteArray>;
Q_DECLARE_METATYPE(Environment)

// Which proxy the environment names for an address, by the Linux convention.
class TestDesktopProxy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void proxyFollowsTheEnvironment_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QString>("proxy"); // empty: straight to the host
        QTest::addColumn<QString>("variable");

        const QString service = QStringLiteral("https://api.service.example/v1");
        const QString plain = QStringLiteral("http://api.service.example/v1");
        const Environment https{{"https_proxy", "http://proxy.clinic:3128"}};
        QTest::newRow("no variable set") << service << Environment{} << QString() << QString();
        QTest::newRow("https through https_proxy")
            << service << https << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("https_proxy");
        QTest::newRow("https through HTTPS_PROXY")
            << service << Environment{{"HTTPS_PROXY", "http://proxy.clinic:3128"}}
            << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("HTTPS_PROXY");
        QTest::newRow("the lower-case name comes first")
            << service << Environment{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}}
            << QStringLiteral("http://lower:2") << QStringLiteral("https_proxy");
        QTest::newRow("a blank lower-case value gives way")
            << service << Environment{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "  "}}
            << QStringLiteral("http://upper:1") << QStringLiteral("HTTPS_PROXY");
        QTest::newRow("http_proxy is not for https")
            << service << Environment{{"http_proxy", "http://proxy.clinic:3128"}} << QString() << QString();
        QTest::newRow("http through http_proxy")
            << plain << Environment{{"http_proxy", "http://proxy.clinic:3128"}}
            << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("http_proxy");
        QTest::newRow("http through HTTP_PROXY")
            << plain << Environment{{"HTTP_PROXY", "http://proxy.clinic:3128"}}
            << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("HTTP_PROXY");
        QTest::newRow("https_proxy is not for http") << plain << https << QString() << QString();
        QTest::newRow("a value without its scheme is an http proxy")
            << service << Environment{{"https_proxy", "proxy.clinic:3128"}}
            << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("https_proxy");
        QTest::newRow("a value without its port takes the scheme's")
            << service << Environment{{"https_proxy", "https://proxy.clinic"}}
            << QStringLiteral("https://proxy.clinic:443") << QStringLiteral("https_proxy");
        for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "LocalHost", "[::1]", "localhost.",
                                 "notes.localhost", "0.0.0.0"}) {
            QTest::addRow("never for this machine: %s", host)
                << QStringLiteral("https://%1:8443/v1").arg(QLatin1String(host)) << https << QString() << QString();
        }
        const auto bypassing = [&https](const QByteArray& name, const QByteArray& list) {
            Environment environment = https;
            environment.insert(name, list);
            return environment;
        };
        QTest::newRow("no_proxy names the host")
            << service << bypassing("no_proxy", "api.service.example") << QString() << QString();
        QTest::newRow("no_proxy names its domain")
            << service << bypassing("no_proxy", "intranet, service.example") << QString() << QString();
        QTest::newRow("no_proxy with a leading dot")
            << service << bypassing("no_proxy", ".service.example") << QString() << QString();
        QTest::newRow("no_proxy with a leading star")
            << service << bypassing("no_proxy", "*.service.example") << QString() << QString();
        QTest::newRow("no_proxy of any case")
            << service << bypassing("no_proxy", "SERVICE.Example") << QString() << QString();
        QTest::newRow("NO_PROXY") << service << bypassing("NO_PROXY", "service.example") << QString() << QString();
        QTest::newRow("no_proxy star for every host")
            << service << bypassing("no_proxy", "*") << QString() << QString();
        QTest::newRow("no_proxy does not match a name's tail alone")
            << service << bypassing("no_proxy", "vice.example") << QStringLiteral("http://proxy.clinic:3128")
            << QStringLiteral("https_proxy");
        QTest::newRow("no_proxy with a trailing dot")
            << service << bypassing("no_proxy", "service.example.") << QString() << QString();
        QTest::newRow("a host with a trailing dot")
            << QStringLiteral("https://api.service.example./v1") << bypassing("no_proxy", ".service.example")
            << QString() << QString();
        QTest::newRow("no_proxy of an address range") << QStringLiteral("https://10.20.30.40/v1")
                                                      << bypassing("no_proxy", "10.0.0.0/8") << QString() << QString();
        QTest::newRow("no_proxy of an IPv6 range")
            << QStringLiteral("https://[fd00::5]/v1") << bypassing("no_proxy", "fd00::/8") << QString() << QString();
        QTest::newRow("an address outside the range")
            << QStringLiteral("https://11.0.0.1/v1") << bypassing("no_proxy", "10.0.0.0/8")
            << QStringLiteral("http://proxy.clinic:3128") << QStringLiteral("https_proxy");
        QTest::newRow("a range never matches a name")
            << service << bypassing("no_proxy", "10.0.0.0/8") << QStringLiteral("http://proxy.clinic:3128")
            << QStringLiteral("https_proxy");
        QTest::newRow("no_proxy of one address") << QStringLiteral("https://192.168.1.9/v1")
                                                 << bypassing("no_proxy", "192.168.1.9") << QString() << QString();
        QTest::newRow("no_proxy of another host")
            << service << bypassing("no_proxy", "localhost,.intranet") << QStringLiteral("http://proxy.clinic:3128")
            << QStringLiteral("https_proxy");
    }

    void proxyFollowsTheEnvironment() {
        QFETCH(QString, url);
        QFETCH(Environment, environment);
        QFETCH(QString, proxy);
        QFETCH(QString, variable);
        const ProxyChoice choice =
            DesktopProxy::forUrl(QUrl(url), [&](const char* name) { return environment.value(name); });
        QVERIFY(!choice.unreadable());
        const std::optional<DesktopProxy>& chosen = choice.proxy;
        QCOMPARE(chosen ? chosen->url.toString() : QString(), proxy);
        QCOMPARE(chosen ? chosen->variable : QString(), variable);
    }

    // A value that cannot be read is said, by what is wrong with it, and never taken for "no proxy".
    void anUnreadableValueIsSaid_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a port past 65535")
            << QByteArray("http://proxy.clinic:99999") << QStringLiteral("its port is not a number from 1 to 65535");
        QTest::newRow("a port of letters")
            << QByteArray("proxy.clinic:port") << QStringLiteral("its port is not a number from 1 to 65535");
        QTest::newRow("a star") << QByteArray("*") << QStringLiteral("it names no valid host");
        QTest::newRow("an unencoded @ in the password")
            << QByteArray("http://clinic:p@ss@proxy.clinic:3128")
            << QStringLiteral("its user name or password holds an \u201C@\u201D that is not written as %40");
        QTest::newRow("a line break") << QByteArray("http://proxy.clinic:3128\nhttp://other:1")
                                      << QStringLiteral("it holds a line break or another control character");
        QTest::newRow("another kind of proxy")
            << QByteArray("ftp://proxy.clinic:21")
            << QStringLiteral("it names a kind of proxy this application cannot use (ftp)");
    }
    void anUnreadableValueIsSaid() {
        QFETCH(QByteArray, value);
        QFETCH(QString, problem);
        const ProxyChoice choice =
            DesktopProxy::forUrl(QUrl(QStringLiteral("https://api.service.example/")), [&](const char* name) {
                return QByteArray(name) == "https_proxy" ? value : QByteArray();
            });
        QVERIFY(!choice.proxy);
        QCOMPARE(choice.problem, problem);
        QCOMPARE(choice.unreadableVariable, QStringLiteral("https_proxy"));
        QVERIFY(!choice.problem.contains(QLatin1String("p@ss")));
    }

    void shownAddressLeavesOutTheCredentials() {
        const std::optional<DesktopProxy> proxy =
            DesktopProxy::forUrl(QUrl(QStringLiteral("https://api.service.example/")), [](const char* name) {
                return QByteArray(name) == "https_proxy" ? QByteArray("http://clinic:s3cret@proxy.clinic:3128")
                                                         : QByteArray();
            }).proxy;
        QVERIFY(proxy);
        QCOMPARE(proxy->shownAddress(), QStringLiteral("proxy.clinic:3128"));
        QCOMPARE(proxy->url.userName(), QStringLiteral("clinic"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopProxy)
#include "TestDesktopProxy.moc"
