// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "resources/AppIconLocator.h"
#include "resources/ApplicationFolders.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>

#include <sys/stat.h>

using namespace vantrel;

namespace {

/// The permission bits of `path` itself (a link is not followed), in octal; "missing" when nothing is there.
QString modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QString::number(status.st_mode & 07777, 8);
}

/// What in `folder` (itself included) is not a 0700 folder or a 0600 file, as "path mode" lines; links are
/// not followed.
QStringList notPrivate(const QString& folder) {
    QStringList found;
    const auto check = [&found](const QFileInfo& item) {
        if (item.isSymLink())
            return;
        const QString mode = modeOf(item.absoluteFilePath());
        if (mode != (item.isDir() ? u"700" : u"600"))
            found.append(item.absoluteFilePath() + u' ' + mode);
    };
    check(QFileInfo(folder));
    QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        check(items.fileInfo());
    }
    return found;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

/// A start under an open umask leaves the application's folders and files to their user alone, and touches
/// nothing that is not the application's.
class TestApplicationFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStartLeavesOnlyPrivateFoldersAndFiles_data() {
        QTest::addColumn<bool>("earlierRun"); // folders and files left open by an earlier version
        QTest::newRow("first start") << false;
        QTest::newRow("start after an earlier version") << true;
    }
    void aStartLeavesOnlyPrivateFoldersAndFiles() {
        QFETCH(bool, earlierRun);
        const QString support = appSupportDirectory();
        const QString models = modelsDirectory();
        const QString settingsFolder = QFileInfo(Settings::defaultFilePath()).absolutePath();
        const QString configHome = QFileInfo(settingsFolder).absolutePath();
        QVERIFY(QDir(support).removeRecursively());
        QVERIFY(QDir(settingsFolder).removeRecursively());
        const mode_t desktopUmask = ::umask(022);
        const QString elsewhere = test::isolatedRoot() + QStringLiteral("/elsewhere.json");
        if (earlierRun) {
            QVERIFY(QDir().mkpath(models + QStringLiteral("/parakeet")));
            QVERIFY(writeFile(models + QStringLiteral("/parakeet/model.bin"), "weights"));
            QVERIFY(writeFile(support + QStringLiteral("/prompt-gallery-cache.json"), "{}"));
            QVERIFY(QDir().mkpath(settingsFolder));
            QVERIFY(writeFile(Settings::defaultFilePath(), "[General]\n"));
            QVERIFY(writeFile(elsewhere, "[]"));
            QVERIFY(QFile::link(elsewhere, support + QStringLiteral("/drug-list.json")));
            QCOMPARE(modeOf(support), QStringLiteral("755"));
            QCOMPARE(modeOf(Settings::defaultFilePath()), QStringLiteral("644"));
        }
        const QString configHomeMode = modeOf(configHome);

        ApplicationFolders::keepPrivate();
        // What a start goes on to write: the settings, a store's file, a downloaded model.
        {
            Settings settings(Settings::defaultFilePath());
            settings.setValue(SettingsKeys::microphoneDevice, QStringLiteral("FakeMic"));
            QVERIFY(settings.sync());
        }
        QVERIFY(writeFile(appSupportDirectory() + QStringLiteral("/drug-lexicon.json"), "[]"));
        QVERIFY(QDir().mkpath(models + QStringLiteral("/language-model")));
        QVERIFY(writeFile(models + QStringLiteral("/language-model/weights.gguf"), "weights"));
        ::umask(desktopUmask);

        QCOMPARE(notPrivate(support), QStringList());
        QCOMPARE(notPrivate(settingsFolder), QStringList());
        QVERIFY(QFileInfo::exists(Settings::defaultFilePath()));
        // Not the application's: the config folder around its own, and what a link in its folder points to.
        QCOMPARE(modeOf(configHome), configHomeMode);
        if (earlierRun)
            QCOMPARE(modeOf(elsewhere), QStringLiteral("644"));
    }
};

QTEST_GUILESS_MAIN(TestApplicationFolders)
#include "TestApplicationFolders.moc"
