// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsSaving.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "support/PipeHangGuard.h"
#include "support/SmallDisk.h"
#include "support/UntrustedFiles.h"
#include "workspace/ui/UnreadableSettingsNotice.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <unistd.h>

using namespace vantrel;

// Checks what the user is told, and offered, when the settings cannot be read or their folder
// cannot be used. Before each test init() puts a named pipe where the settings file belongs;
// opening one to read can block until a writer comes, so a hang guard stands around the
// construction of the settings. The tests then find the notice among the window's children,
// compare its words and press its button. A second Settings object on the same path shows what
// really reached the disk.
class TestUnreadableSettingsNotice : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("Vantrel.conf")); }

private Q_SLOTS:
    // Runs before each test and each data row. The folder is shared by the whole run, so whatever
    // an earlier test left at either path has to go before the pipe can be made.
    void init() {
        QFile::remove(file());
        QFile::remove(file() + QStringLiteral(".unreadable"));
        test::makeUntrusted(test::UntrustedFile::pipe, file(), {}, Settings::maxFileBytes);
    }

    void theWindowSaysWhyAndReplacesTheFileOnlyWhenAsked() {
        test::PipeHangGuard guard(file());
        Settings settings(file());
        // Asked right after the construction, the one step that could block, so that a wait is
        // reported as such and not as a later failure.
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        QWidget window;
        window.show();
        tellWhenTheSettingsDidNotRead(settings, &window);
        // The notice must exist as soon as the call returns, found by its object name, but it may
        // take a turn of the event loop to appear, hence the waiting check below.
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("unreadableSettingsNotice"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const QString text = box->informativeText();
        QVERIFY2(text.contains(file()) && text.contains(QStringLiteral("not a regular file")) &&
                     text.contains(file() + QStringLiteral(".unreadable")),
                 qPrintable(text));

        // While the file is unreadable a change stays in memory and sync() reports failure instead
        // of writing over what is there. The same value is looked for on disk after the
        // replacement.
        settings.setValue(u"kept", QStringLiteral("this session"));
        QVERIFY(!settings.sync());
        QCOMPARE(test::fileState(file()).section(QLatin1Char(' '), 0, 0), QStringLiteral("10000")); // still the pipe

        auto* replace = box->findChild<QPushButton*>(QStringLiteral("replaceUnreadableSettings"));
        QVERIFY(replace);
        replace->click();
        QCOMPARE(settings.readFailure(), std::nullopt);
        // The first field is the same as before, now at the ".unreadable" path: the pipe was moved
        // aside, not deleted.
        QCOMPARE(test::fileState(file() + QStringLiteral(".unreadable")).section(QLatin1Char(' '), 0, 0),
                 QStringLiteral("10000"));
        // A fresh object has nothing in memory, so finding the value proves that the replacement
        // also saved what had been set before it.
        QCOMPARE(Settings(file()).stringValue(u"kept"), QStringLiteral("this session"));
    }

    // A settings folder that cannot be used is said at start with its cause and a step that can work, and nothing is
    // offered that would have to write there.
    void aSettingsFolderThatCannotBeUsedIsSaidWithAStepThatWorks_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("said");
        QTest::newRow("a file") << "file"
                                << "is a file, where a folder should be. Rename or move that file";
        QTest::newRow("a link to nothing") << "dangling link"
                                           << "which is not there. Make that folder, or remove the link";
        QTest::newRow("read-only") << "read-only"
                                   << "cannot be written. Check that it is yours and writable.";
        QTest::newRow("another user's") << "another user's"
                                        << "belongs to another user. Make it yours again";
    }
    // Each row puts something different at ".config" and expects its own cause and advice in the
    // notice, then the same words from the failed save.
    void aSettingsFolderThatCannotBeUsedIsSaidWithAStepThatWorks() {
        QFETCH(QString, config);
        QFETCH(QString, said);
        QTemporaryDir work;
        const QString home = work.filePath(QStringLiteral("home"));
        const QString dotConfig = home + QStringLiteral("/.config");
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home)); // where the ownership of what lies inside it is the user's
        const auto restoreHome = qScopeGuard([home = qgetenv("HOME")] { qputenv("HOME", home); });
        if (config == u"file") {
            QFile plain(dotConfig);
            // Opening for writing creates an empty file where the folder should be.
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else if (config == u"dangling link") {
            // A symbolic link may name a target that does not exist, and nothing creates "gone".
            QVERIFY(QFile::link(work.filePath(QStringLiteral("gone")), dotConfig));
        } else {
            QVERIFY(QDir().mkpath(dotConfig));
            // The skip stands in this branch so that the file and dangling link rows still run for
            // an ordinary user.
            if (::geteuid() != 0)
                QSKIP("another user's folder, and one root cannot write, need root");
            if (config == u"read-only")
                test::SmallDisk::setWritable(dotConfig, false);
            else
                QCOMPARE(::chown(QFile::encodeName(dotConfig).constData(), 65534, 65534), 0);
        }
        // Locals are destroyed in reverse order, so this runs before `work` deletes its tree, also
        // when a failed check returns early. The folder is then writable again and its contents
        // can be removed.
        const auto writable = qScopeGuard([&] {
            if (config == u"read-only")
                test::SmallDisk::setWritable(dotConfig, true);
        });
        Settings settings(dotConfig + QStringLiteral("/Vantrel/Vantrel.conf"));
        QCOMPARE(settings.readFailure(), std::nullopt); // no file to blame, keep or replace
        QWidget window;
        window.show();
        tellWhenTheSettingsDidNotRead(settings, &window);
        // This notice has another object name than the one for an unreadable file, so finding it
        // also shows which of the two was chosen.
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("unusableSettingsFolderNotice"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const QString text = box->informativeText();
        QVERIFY2(text.contains(dotConfig) && text.contains(said), qPrintable(text));
        QCOMPARE(box->buttons().size(), 1); // only OK: no Use Defaults and Replace It, no Retry
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("replaceUnreadableSettings")));
        if (config == u"another user's")
            return; // root writes there all the same
        // The lists' tabs say the same when a save fails.
        settings.setValue(u"kept", QStringLiteral("this session"));
        QVERIFY(!settings.sync());
        QVERIFY2(settings.writeFailure() && settings.writeFailure()->contains(said),
                 qPrintable(*settings.writeFailure()));
    }

    // With the pipe removed there is no file at all, which counts as nothing to report. The search
    // takes a message box of whatever name, so neither notice may exist.
    void nothingIsShownWhenTheFileRead() {
        QFile::remove(file());
        Settings settings(file());
        QWidget window;
        tellWhenTheSettingsDidNotRead(settings, &window);
        QVERIFY(!window.findChild<QMessageBox*>());
    }

    void aTabsLineOffersTheReplacementInsteadOfARetry() {
        test::PipeHangGuard guard(file());
        Settings settings(file());
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        SettingsSaving saving(settings);
        UnsavedChangeNotice notice(saving);
        // The pipe blocks the save, so the write brings up the notice at once, without a turn of
        // the event loop.
        saving.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("mine")}));
        QVERIFY(!notice.isHidden());
        QVERIFY2(notice.text()->text().contains(file()), qPrintable(notice.text()->text()));
        // The retry button itself carries the offer: its text changes, and a click replaces the
        // file and saves the pending value together.
        QCOMPARE(notice.retryButton()->text(), UnsavedChangeNotice::replaceButtonText());
        notice.retryButton()->click();
        QVERIFY(notice.isHidden());
        QCOMPARE(settings.readFailure(), std::nullopt);
        // The array was saved as compact JSON text, so it reads back as the string ["mine"].
        QCOMPARE(Settings(file()).stringValue(u"prompts.v1"), QStringLiteral("[\"mine\"]"));
    }
};

QTEST_MAIN(TestUnreadableSettingsNotice)
#include "TestUnreadableSettingsNotice.moc"
