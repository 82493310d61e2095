// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/AppIconLocator.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Checks where the application keeps its data and which icon file it picks, using throwaway
// folders that touch() fills. The bundle values from withVariant() decide between the "Vantrel"
// and "Vantrel Beta" folders. appSupportDirectory() creates the folder it returns, while
// modelsDirectory() just names one. appIconPath() prefers an .icns to a .png among the bundle
// folders and can fall back to the source folder.
BundleInfo withVariant(const QVariant& variant) {
    BundleInfo info;
    // An invalid variant leaves the key out altogether, which is what the "absent" row needs.
    if (variant.isValid())
        info.values.insert(QStringLiteral("VantrelAppVariant"), variant);
    return info;
}

// A failed QVERIFY returns from this helper and not from the calling test: the failure is
// recorded, but the caller runs on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestAppIconLocator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void variantSelectsTheFolder_data() {
        QTest::addColumn<QVariant>("variant");
        QTest::addColumn<QString>("folder");
        QTest::newRow("absent") << QVariant() << QStringLiteral("Vantrel");
        // Spaces and tabs around the value are dropped and case is ignored, so this counts as
        // "beta".
        QTest::newRow("padded mixed case") << QVariant(QStringLiteral(" \tBeTa  ")) << QStringLiteral("Vantrel Beta");
        QTest::newRow("line break is not trimmed") << QVariant(QStringLiteral("beta\n")) << QStringLiteral("Vantrel");
        QTest::newRow("other value") << QVariant(QStringLiteral("nightly")) << QStringLiteral("Vantrel");
        QTest::newRow("not a string") << QVariant(1) << QStringLiteral("Vantrel");
    }
    void variantSelectsTheFolder() {
        QFETCH(QVariant, variant);
        QFETCH(QString, folder);
        QTemporaryDir base;
        const QString path = appSupportDirectory(withVariant(variant), base.path());
        QCOMPARE(path, base.path() + QLatin1Char('/') + folder);
        QVERIFY(QFileInfo(path).isDir());
        // The models folder stays under "Vantrel" in the beta row too, and asking for its path
        // must not create it.
        QCOMPARE(modelsDirectory(base.path()), base.path() + QStringLiteral("/Vantrel/Models"));
        QVERIFY(!QFileInfo::exists(modelsDirectory(base.path())));
    }

    void folderIsReturnedEvenWhenAFileIsInTheWay() {
        QTemporaryDir base;
        touch(base.filePath(QStringLiteral("Vantrel")));
        const QString path = appSupportDirectory(BundleInfo(), base.path());
        QCOMPARE(path, base.filePath(QStringLiteral("Vantrel")));
        QVERIFY(!QFileInfo(path).isDir());
        // The caller still gets a path, and the failure shows up when it tries to open a file
        // below it.
        QFile inside(path + QStringLiteral("/dictationHistory.enc"));
        QVERIFY(!inside.open(QIODevice::WriteOnly));
    }

    void iconPrefersIcnsInAnyBundleOverPng() {
        QTemporaryDir root;
        const QString main = root.filePath(QStringLiteral("main"));
        const QString framework = root.filePath(QStringLiteral("framework"));
        const QString source = root.filePath(QStringLiteral("source"));
        touch(main + QStringLiteral("/AppIcon.png"));
        QCOMPARE(appIconPath({main, framework}, source), main + QStringLiteral("/AppIcon.png"));
        // The format decides before the bundle order: an .icns in the second folder beats a .png
        // in the first.
        touch(framework + QStringLiteral("/AppIcon.icns"));
        QCOMPARE(appIconPath({main, framework}, source), framework + QStringLiteral("/AppIcon.icns"));
    }

    void iconFallsBackToTheSourceTree() {
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("source"));
        QCOMPARE(appIconPath({root.filePath(QStringLiteral("none"))}, source), std::nullopt);
        touch(source + QStringLiteral("/AppIcon.png"));
        QCOMPARE(appIconPath({root.filePath(QStringLiteral("none"))}, source), source + QStringLiteral("/AppIcon.png"));
    }

    void shippedIconIsCompiledIn() {
        // Registers the compiled-in resources by hand, which Qt requires when they are linked in
        // from a static library.
        Q_INIT_RESOURCE(resources);
        // ":/" already ends in a slash, so the file name has to be joined without adding a second
        // one.
        QCOMPARE(appIconPath({QStringLiteral(":/")}, QString()), QStringLiteral(":/AppIcon.png"));
    }
};

QTEST_GUILESS_MAIN(TestAppIconLocator)
#include "TestAppIconLocator.moc"
