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
        for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "LocalHost", "[::1]"}) {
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
        QTest::newRow("no_proxy of another host")
            << service << bypassing("no_proxy", "localhost,.intranet") << QStringLiteral("http://proxy.clinic:3128")
            << QStringLiteral("https_proxy");
    }

    void proxyFollowsTheEnvironment() {
        QFETCH(QString, url);
        QFETCH(Environment, environment);
        QFETCH(QString, proxy);
        QFETCH(QString, variable);
        const auto chosen = DesktopProxy::forUrl(QUrl(url), [&](const char* name) { return environment.value(name); });
        QCOMPARE(chosen ? chosen->url.toString() : QString(), proxy);
        QCOMPARE(chosen ? chosen->variable : QString(), variable);
    }

    void shownAddressLeavesOutTheCredentials() {
        const auto proxy =
            DesktopProxy::forUrl(QUrl(QStringLiteral("https://api.service.example/")), [](const char* name) {
                return QByteArray(name) == "https_proxy" ? QByteArray("http://clinic:s3cret@proxy.clinic:3128")
                                                         : QByteArray();
            });
        QVERIFY(proxy);
        QCOMPARE(proxy->shownAddress(), QStringLiteral("proxy.clinic:3128"));
        QCOMPARE(proxy->url.userName(), QStringLiteral("clinic"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopProxy)
#include "TestDesktopProxy.moc"
