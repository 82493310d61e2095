// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"
#include "workspace/VersionInfo.h"

#include <QRegularExpression>
#include <QTest>

using namespace vantrel;

// Checks the window title that versionLabel builds from a bundle's key and value map, and the
// version and build name of the running build. The title rows derive from one full map by removing
// or emptying single keys, which shows how each key counts on its own. The last two tests take no
// map and look at the values of this build itself.
class TestVersionInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowTitle_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("title");
        const QVariantMap full{{"VantrelAppVariant", "beta"},
                               {"CFBundleShortVersionString", "1.4.0"},
                               {"CFBundleVersion", "212"},
                               {"VantrelGitDescribe", "1.4.0-3-gabc1234"}};
        QVariantMap noDescribe = full;
        noDescribe.remove(QStringLiteral("VantrelGitDescribe"));
        // An empty description differs from a missing one: the separating space is still written,
        // so the expected title ends in a blank.
        QVariantMap emptyDescribe = full;
        emptyDescribe.insert(QStringLiteral("VantrelGitDescribe"), QString());
        QVariantMap regular = full;
        regular.remove(QStringLiteral("VantrelAppVariant"));
        QTest::newRow("regular, nothing set") << QVariantMap() << QStringLiteral("Vantrel");
        // Without the beta variant the title is the bare name, whatever version keys the map
        // holds.
        QTest::newRow("regular ignores git description") << regular << QStringLiteral("Vantrel");
        QTest::newRow("beta with everything") << full << QStringLiteral("Vantrel BETA · 1.4.0 (212) 1.4.0-3-gabc1234");
        QTest::newRow("beta without description") << noDescribe << QStringLiteral("Vantrel BETA · 1.4.0 (212)");
        QTest::newRow("beta with empty description") << emptyDescribe << QStringLiteral("Vantrel BETA · 1.4.0 (212) ");
        // The variant is matched without regard to case or surrounding spaces, and missing version
        // keys fall back to "spm-dev" and "?".
        QTest::newRow("beta fallbacks") << QVariantMap{{"VantrelAppVariant", " Beta "}}
                                        << QStringLiteral("Vantrel BETA · spm-dev (?)");
        // The build number is an int here, and a value that is not a string counts as missing: the
        // title shows "?" and not 5.
        QTest::newRow("non-string version") << QVariantMap{{"VantrelAppVariant", "beta"}, {"CFBundleVersion", 5}}
                                            << QStringLiteral("Vantrel BETA · spm-dev (?)");
    }
    void windowTitle() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, title);
        QCOMPARE(versionLabel(BundleInfo{info}), title);
    }

    // This pins the literal version, so raising the version means changing this line too.
    void thisBuildHasAVersion() { QCOMPARE(appVersion(), QStringLiteral("0.1.0")); }

    /// About names the build: the commit it was built from, or without one the version, never "?".
    void thisBuildNamesItsBuild() {
        const QString build = appBuild();
        // An abbreviated or full commit hash in lower-case hex. A version such as 0.1.0 cannot
        // match because of its dots, so the two accepted forms stay distinct.
        const bool commit = QRegularExpression(QStringLiteral("^[0-9a-f]{7,40}$")).match(build).hasMatch();
        QVERIFY2(commit || build == appVersion(), qPrintable(build));
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "TestVersionInfo.moc"
