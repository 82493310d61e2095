// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsSaving.h"
#include "support/PipeHangGuard.h"
#include "support/RefusingSettingsDisk.h"
#include "support/TestEnvironment.h"
#include "support/UntrustedFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;

// Checks Settings, which keeps single values and JSON lists in one file, and SettingsSaving, which
// reports whether the lists written through it were saved. The tests provoke what can go wrong
// around that file: killed saves, a disk that refuses writes, files that must not be read, a
// missing folder, a lock held or impossible to open, and stored text that does not decode. Several
// then open a fresh Settings on the same path to see what was really saved. Tests without a
// directory of their own share m_dir and clear what they leave beside the settings file.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("settings.conf")); }

    // One element of another type makes the whole list unreadable. Returning the strings found so
    // far would shorten the list unnoticed, and the next save would write the short one.
    static std::optional<QStringList> decodeStrings(const QJsonDocument& document) {
        if (!document.isArray())
            return std::nullopt;
        QStringList items;
        for (const QJsonValue& value : document.array()) {
            if (!value.isString())
                return std::nullopt;
            items.append(value.toString());
        }
        return items;
    }

private Q_SLOTS:
    // Qt Test runs this before each test row. It removes just the settings file, so the writer
    // lock and other files in the shared directory can outlast a test.
    void init() { QFile::remove(path()); }

    void typedValuesFallBackWhenMissingOrUnreadable_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expectedInt");
        QTest::addColumn<double>("expectedDouble");
        QTest::addColumn<bool>("expectedBool");
        // A null string means that nothing is stored under the key; the test leaves out the write
        // for it.
        QTest::newRow("missing") << QString() << 7 << 1.5 << true;
        QTest::newRow("readable") << QStringLiteral("0") << 0 << 0.0 << false;
        QTest::newRow("garbage") << QStringLiteral("abc") << 7 << 1.5 << true;
        QTest::newRow("decimal comma is not a number") << QStringLiteral("2,5") << 7 << 1.5 << true;
        // As an int, 2.5 is unreadable and gives the fallback 7; it is not cut to 2.
        QTest::newRow("decimal") << QStringLiteral("2.5") << 7 << 2.5 << true;
    }
    void typedValuesFallBackWhenMissingOrUnreadable() {
        QFETCH(QString, stored);
        QFETCH(int, expectedInt);
        QFETCH(double, expectedDouble);
        QFETCH(bool, expectedBool);
        Settings settings(path());
        if (!stored.isNull()) {
            // The same text goes under all three keys, so one row shows how each type reads it.
            for (const char* key : {"int", "double", "bool"})
                settings.setValue(QString::fromLatin1(key), stored);
        }
        // The fallbacks 7, 1.5 and true differ from what the text 0 reads as, so a fallback can't
        // pass for a stored value.
        QCOMPARE(settings.value(SettingsKey<int>{QLatin1StringView("int"), 7}), expectedInt);
        QCOMPARE(settings.value(SettingsKey<double>{QLatin1StringView("double"), 1.5}), expectedDouble);
        QCOMPARE(settings.value(SettingsKey<bool>{QLatin1StringView("bool"), true}), expectedBool);
    }

    void temporariesOfAKilledSaveGoWhenTheSettingsOpen() {
        // What a killed save leaves beside the file, and neighbours that only look alike.
        const QStringList stale{"settings.conf.a1B2c3", "settings.conf.ZZZZZZ"};
        // Each of these misses the pattern in one way: three characters, seven characters, another
        // file's name, and a hyphen among the six.
        const QStringList kept{"settings.conf.bak", "settings.conf.a1B2c3d", "other.conf.a1B2c3",
                               "settings.conf.a-B2c3"};
        for (const QString& name : stale + kept) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The name fits the pattern, but a folder is not a temporary file and must stay.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("settings.conf.Folder")));
        // Opening the settings does the clearing. The write and sync after it make sure that
        // settings.conf itself is there for the listing.
        Settings settings(path());
        settings.setValue(u"kept", true);
        settings.sync();
        QStringList left = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.sort();
        QStringList expected = kept + QStringList{"settings.conf", "settings.conf.Folder", "settings.conf.writer.lock"};
        expected.sort();
        QCOMPARE(left, expected);
        // The directory is shared, so these would still lie there for the later tests.
        for (const QString& name : kept)
            QFile::remove(m_dir.filePath(name));
        QDir(m_dir.path()).rmdir(QStringLiteral("settings.conf.Folder"));
    }

    void aWriteTheDiskRefusesIsReportedAndReachesTheDiskLater_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("lazily"); // the write that succeeds is a single value's, in QSettings' own time
        QTest::newRow("full disk, then a list") << false << QStringLiteral("is full") << false;
        QTest::newRow("read-only disk, then a list") << true << QStringLiteral("takes no changes") << false;
        QTest::newRow("full disk, then a value") << false << QStringLiteral("is full") << true;
        QTest::newRow("read-only disk, then a value") << true << QStringLiteral("takes no changes") << true;
    }
    void aWriteTheDiskRefusesIsReportedAndReachesTheDiskLater() {
        QFETCH(bool, readOnly);
        QFETCH(QString, cause);
        QFETCH(bool, lazily);
        test::RefusingSettingsDisk disk(readOnly); // before the settings, so they end first
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        Settings settings(disk.file());
        // Two savers over one Settings, to show that a refused write is reported by the saver
        // whose list it was and not by the other.
        SettingsSaving prompts(settings);
        SettingsSaving profile(settings);
        prompts.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("first")}));
        QCOMPARE(prompts.failure(), std::nullopt);
        QVERIFY(disk.onDisk().contains("first"));

        disk.refuseWrites();
        QSignalSpy failureChanged(&prompts, &SettingsSaving::failureChanged);
        // The long second element makes the file grow well past the size of the first save.
        prompts.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("second"), QString(4000, u'x')}));
        QVERIFY(prompts.failure().has_value());
        QVERIFY2(prompts.failure()->contains(cause), qPrintable(*prompts.failure()));
        QCOMPARE(settings.writeFailure(), prompts.failure());
        QCOMPARE(failureChanged.count(), 1);
        QCOMPARE(profile.failure(), std::nullopt); // nothing of the profile's was refused
        QVERIFY(!disk.onDisk().contains("second"));
        QVERIFY(settings.stringValue(u"prompts.v1").contains(QStringLiteral("second"))); // kept, to be saved again

        prompts.retry(); // the disk still refuses: still said, not said again
        QVERIFY(prompts.failure().has_value());
        QCOMPARE(failureChanged.count(), 1);

        disk.takeWritesAgain();
        // Any write that succeeds brings every pending change to disk, so the prompts' failure goes too.
        if (lazily) {
            // A plain value is not written at once, so QTRY_COMPARE keeps the event loop running
            // until the delayed write has happened.
            settings.setValue(u"fontSize", 16);
            QTRY_COMPARE(prompts.failure(), std::nullopt);
            QVERIFY(disk.onDisk().contains("fontSize=16"));
        } else {
            // Writing through a saver reaches the disk before write() returns, so the result can
            // be compared at once.
            profile.write(u"profile.v1", QJsonDocument(QJsonArray{QStringLiteral("name")}));
            QCOMPARE(prompts.failure(), std::nullopt);
            QVERIFY(disk.onDisk().contains("name"));
        }
        QCOMPARE(profile.failure(), std::nullopt);
        QCOMPARE(settings.writeFailure(), std::nullopt);
        // One signal when the failure appeared and one when it cleared; the retry in between added
        // none.
        QCOMPARE(failureChanged.count(), 2);
        QVERIFY(disk.onDisk().contains("second"));
    }

    // A file there that must not be read: nothing blocks, the defaults serve the session, the window is told
    // (path and cause), and nothing is written over the file until the clinician has it replaced.
    void anUntrustedFilePausesSavingUntilItIsReplaced_data() { test::addUntrustedFileRows(); }
    void anUntrustedFilePausesSavingUntilItIsReplaced() {
        QFETCH(test::UntrustedFile, untrusted);
        // A row that needs root is skipped without it, so an ordinary test run does not fail here.
        if (test::needsRoot(untrusted) && ::geteuid() != 0)
            QSKIP("another user's file needs root");
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Vantrel.conf"));
        test::makeUntrusted(untrusted, file, "[General]\nkept=original\n", Settings::maxFileBytes);
        // Compared again further down, to show that the refused file is left as it was.
        const QString before = test::fileState(file);
        // The file says original and the key falls back to default, so the value read tells
        // whether the file was used.
        const TextSettingsKey kept{QLatin1StringView("kept"), QLatin1StringView("default")};
        {
            // The guard has to exist before the settings, because opening a pipe can block until
            // its other end is opened, and the test would hang. stop() tells whether it had to
            // step in.
            test::PipeHangGuard guard(file);
            Settings settings(file);
            SettingsSaving prompts(settings);
            QVERIFY2(!guard.stop(), "the settings waited on the pipe");
            QVERIFY(settings.readFailure().has_value());
            QVERIFY2(settings.readFailure()->contains(file), qPrintable(*settings.readFailure()));
            QCOMPARE(settings.value(kept), QStringLiteral("default"));

            // The new value is held in memory for the session, while sync() below has to fail and
            // leave the file alone.
            settings.setValue(kept, QStringLiteral("this session"));
            prompts.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("mine")}));
            QCOMPARE(settings.value(kept), QStringLiteral("this session"));
            QVERIFY(prompts.isPaused());
            QVERIFY(prompts.failure().has_value());
            QVERIFY2(prompts.failure()->contains(file), qPrintable(*prompts.failure()));
            QVERIFY(!settings.sync());
            QCOMPARE(test::fileState(file), before);
        }
        QCOMPARE(test::fileState(file), before); // nor when the settings end

        // A second session over the same file: what the first one held in memory is gone, and the
        // file is still refused.
        test::PipeHangGuard guard(file);
        Settings settings(file);
        SettingsSaving prompts(settings);
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        prompts.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("mine")}));
        // Asked for before the replacement, while the unreadable file is still in its place.
        const QString aside = settings.unreadableFileAside();
        QCOMPARE(aside, file + QStringLiteral(".unreadable"));
        QSignalSpy readFailureChanged(&settings, &Settings::readFailureChanged);
        prompts.replaceUnreadableFile();
        QCOMPARE(readFailureChanged.count(), 1);
        QCOMPARE(settings.readFailure(), std::nullopt);
        QCOMPARE(prompts.failure(), std::nullopt);
        QVERIFY(!prompts.isPaused());
        // The old file is found under the new name with its state unchanged, so its content can
        // still be recovered.
        QCOMPARE(test::fileState(aside), before);
        // A fresh object reads this from the file, so the replacement has also saved the list that
        // was written while saving was paused.
        QCOMPARE(Settings(file).stringValue(u"prompts.v1"), QStringLiteral("[\"mine\"]"));
        // Neither "original" nor "this session": the old file's values are not carried over, and
        // the first session's were never saved.
        QCOMPARE(Settings(file).value(kept), QStringLiteral("default"));
    }

    void aFileTurnedIntoAPipeIsNotReadAgainToSave() {
        Settings settings(path());
        settings.setValue(u"kept", QStringLiteral("first"));
        QVERIFY(settings.sync());
        // The pipe takes the file's place after a good save, so a check made when the settings
        // opened would not notice it.
        QVERIFY(QFile::remove(path()));
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        test::PipeHangGuard guard(path());
        settings.setValue(u"kept", QStringLiteral("second"));
        QCoreApplication::processEvents(); // where QSettings would write lazily
        // The save has to be refused without waiting on the pipe, and the new value stays in
        // memory for a later one.
        QVERIFY(!settings.sync());
        QVERIFY2(settings.writeFailure()->contains(path()), qPrintable(*settings.writeFailure()));
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        QCOMPARE(settings.stringValue(u"kept"), QStringLiteral("second"));
        QVERIFY(QFile::remove(path()));
        QVERIFY(settings.sync()); // the pipe gone, the change is saved
        QCOMPARE(Settings(path()).stringValue(u"kept"), QStringLiteral("second"));
    }

    void setterNotifiesOnlyOnChangeAndPersists() {
        {
            Settings settings(path());
            QSignalSpy spy(&settings, &Settings::changed);
            // Going from absent to true is a change and the repeat is not. Setting false and
            // removing the key bring the count to three, and removing an absent key adds nothing.
            settings.setValue(SettingsKeys::editorShowLineNumbers, true);
            settings.setValue(SettingsKeys::editorShowLineNumbers, true);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("editorShowLineNumbers"));
            settings.setValue(SettingsKeys::editorShowLineNumbers, false);
            settings.remove(SettingsKeys::editorShowLineNumbers);
            settings.remove(SettingsKeys::editorShowLineNumbers);
            QCOMPARE(spy.count(), 3);
            settings.setValue(SettingsKeys::dictationFontSize, 17.5);
        }
        // The first object went out of scope without a call to sync(), so the value must have been
        // written by the time it ended.
        Settings reopened(path());
        QCOMPARE(reopened.value(SettingsKeys::dictationFontSize), 17.5);
        QVERIFY(!reopened.contains(SettingsKeys::editorShowLineNumbers));
    }

    // The first launch: the settings' folder is not there yet. It is made, private, and the lists reach the disk.
    void aFirstLaunchSavesItsLists_data() {
        QTest::addColumn<QString>("relativeFile");
        QTest::newRow("folder made already") << QStringLiteral("settings.conf");
        QTest::newRow("folder not yet made") << QStringLiteral("Vantrel/settings.conf");
        QTest::newRow("config folder not yet made either") << QStringLiteral("config/Vantrel/settings.conf");
    }
    void aFirstLaunchSavesItsLists() {
        QFETCH(QString, relativeFile);
        QTemporaryDir home;
        const QString file = home.filePath(relativeFile);
        {
            Settings settings(file);
            QVERIFY(!settings.documentsReadOnly());
            settings.writeJson(u"list.v1", QJsonDocument(QJsonArray{QStringLiteral("kept")}));
            QVERIFY2(settings.sync(), qPrintable(settings.writeFailure().value_or(QString())));
        }
        QCOMPARE(Settings(file).stringValue(u"list.v1"), QStringLiteral("[\"kept\"]"));
        // In the first row this is the temporary directory itself, which QTemporaryDir already
        // makes private; the other rows look at a folder that Settings had to make.
        const QFileInfo folder(QFileInfo(file).absolutePath());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // No bit for the group or for others may be set; the owner's bits are not compared.
        QCOMPARE(folder.permissions() & others, QFileDevice::Permissions());
    }

    // A lock file that could not be opened is no other writer: the lists are held and said so, naming the real
    // cause, and reach the disk at the first write once the lock opens.
    void aLockThatCouldNotBeOpenedIsTakenAtTheNextWrite() {
        const QString lock = path() + QStringLiteral(".writer.lock");
        QFile::remove(lock);         // an earlier test's
        QVERIFY(QDir().mkdir(lock)); // a folder where the lock file belongs
        // Runs also when a check returns early, so that the folder does not block the lock in
        // later tests. After the rmdir below it finds no folder to remove and changes nothing.
        auto removeLock = qScopeGuard([&] { QDir().rmdir(lock); });
        Settings settings(path());
        QVERIFY(!settings.documentsReadOnly());
        settings.writeJson(u"list.v1", QJsonDocument(QJsonArray{QStringLiteral("held")}));
        QVERIFY(!settings.sync());
        const QString failure = settings.writeFailure().value_or(QString());
        QVERIFY2(failure.contains(QStringLiteral("could not be opened")) && failure.contains(m_dir.path()) &&
                     !failure.contains(QStringLiteral("another Vantrel window")),
                 qPrintable(failure));
        // Reads the raw file, since stringValue() would also give what is just held in memory. A
        // file that can't be opened reads as empty.
        const auto onDisk = [this] {
            QFile file(path());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(!onDisk().contains("held"));

        QVERIFY(QDir().rmdir(lock));
        // There is no second writeJson: sync() itself takes the lock and saves the list that was
        // held.
        QVERIFY2(settings.sync(), qPrintable(settings.writeFailure().value_or(QString())));
        QCOMPARE(settings.writeFailure(), std::nullopt);
        QCOMPARE(settings.stringValue(u"list.v1"), QStringLiteral("[\"held\"]"));
        QVERIFY(Settings(path()).documentsReadOnly()); // the lock is this object's now: another is kept from it
        QVERIFY(onDisk().contains("held"));
    }

    // A second writer over the same file keeps the lists it writes in memory and says why, also once the first
    // has gone: its lists were read before the first's later changes, which they would replace.
    void aSecondWriterKeepsItsListsInMemory() {
        const auto list = [](const char* item) { return QJsonDocument(QJsonArray{QString::fromLatin1(item)}); };
        const SettingsKey<int> single{QLatin1StringView("single"), 0};
        // Held by pointer so that the first writer can be ended in the middle of the test while
        // the second lives on.
        auto first = std::make_unique<Settings>(path());
        first->writeJson(u"list.v1", list("original"));
        QVERIFY(first->sync());

        Settings second(path());
        QVERIFY(second.documentsReadOnly());
        second.writeJson(u"list.v1", list("second"));
        // Written beside the held list to show the difference: sync() fails because of the list,
        // yet the first writer sees this value below.
        second.setValue(single, 1);
        QVERIFY(!second.sync());
        QVERIFY2(second.writeFailure()->contains(QStringLiteral("open in another Vantrel window")),
                 qPrintable(*second.writeFailure()));
        QCOMPARE(second.stringValue(u"list.v1"), QStringLiteral("[\"second\"]")); // as changed in this window
        QCOMPARE(first->stringValue(u"list.v1"), QStringLiteral("[\"original\"]"));
        QCOMPARE(first->value(single), 1); // single values are not held
        // A change that second has not read. Its own list would wipe this out if it were ever
        // saved.
        first->writeJson(u"list.v1", list("first"));
        QVERIFY(first->sync());

        first.reset();
        // The lock is free now, but second must not take it over; it stays read-only until it
        // ends.
        QVERIFY(!second.sync());
        QVERIFY(second.documentsReadOnly());
        QCOMPARE(Settings(path()).stringValue(u"list.v1"), QStringLiteral("[\"first\"]"));
    }

    void jsonListReadsStoredValue() {
        Settings settings(path());
        settings.writeJson(u"list.v1", QJsonDocument(QJsonArray{QStringLiteral("a"), QStringLiteral("b")}));
        // The last argument is the fallback, returned when nothing usable is stored; here it must
        // not appear.
        const auto list = settings.readJsonList<QStringList>(u"list.v1", decodeStrings, {QStringLiteral("default")});
        QCOMPARE(list.status, Settings::StoredList<QStringList>::Status::loaded);
        QCOMPARE(list.value, QStringList({QStringLiteral("a"), QStringLiteral("b")}));

        const auto missing = settings.readJsonList<QStringList>(u"other.v1", decodeStrings, {QStringLiteral("d")});
        QCOMPARE(missing.status, Settings::StoredList<QStringList>::Status::missing);
        QCOMPARE(missing.value, QStringList{QStringLiteral("d")});
    }

    void unreadableListIsKeptAsideNotOverwritten_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("one bad element") << QStringLiteral("[\"a\", 3]");
        QTest::newRow("not JSON") << QStringLiteral("[\"a\"");
        QTest::newRow("not a list") << QStringLiteral("{\"a\": 1}");
    }
    void unreadableListIsKeptAsideNotOverwritten() {
        QFETCH(QString, stored);
        Settings settings(path());
        settings.setValue(u"list.v1", stored);
        QSignalSpy unreadable(&settings, &Settings::listUnreadable);

        const auto list = settings.readJsonList<QStringList>(u"list.v1", decodeStrings, {QStringLiteral("default")});

        QCOMPARE(list.status, Settings::StoredList<QStringList>::Status::unreadable);
        QCOMPARE(list.value, QStringList{QStringLiteral("default")});
        QCOMPARE(unreadable.count(), 1);
        // The stored text stays under its own key and is copied to a second one, so a later save
        // of the list can't destroy the last copy.
        QCOMPARE(settings.stringValue(u"list.v1"), stored);
        QCOMPARE(settings.stringValue(u"list.v1.unreadable"), stored);
        // Argument 1 of the signal names the key that holds the copy.
        QCOMPARE(unreadable.first().at(1).toString(), QStringLiteral("list.v1.unreadable"));
        QCOMPARE(settings.keptAside(), QStringList{QStringLiteral("list.v1.unreadable")});
    }

    void everyDifferentUnreadableListKeepsACopyOfItsOwn() {
        Settings settings(path());
        QSignalSpy unreadable(&settings, &Settings::listUnreadable);
        // The third text repeats the first, so four failures should leave three copies.
        const QStringList failures{QStringLiteral("[1, 2"), QStringLiteral("{\"a\": 1}"), QStringLiteral("[1, 2"),
                                   QStringLiteral("nonsense")};
        for (const QString& stored : failures) {
            settings.setValue(u"list.v1", stored);
            (void)settings.readJsonList<QStringList>(u"list.v1", decodeStrings, {});
        }
        // The repeated text is kept once; nothing earlier was written over.
        QCOMPARE(settings.stringValue(u"list.v1.unreadable"), failures[0]);
        // The first copy has no number, so the second different text goes under 2.
        QCOMPARE(settings.stringValue(u"list.v1.unreadable.2"), failures[1]);
        QCOMPARE(settings.stringValue(u"list.v1.unreadable.3"), failures[3]);
        QVERIFY(!settings.contains(u"list.v1.unreadable.4"));
        // The signal comes for the repeated text as well, and names the copy that is already
        // there.
        QCOMPARE(unreadable.count(), 4);
        QCOMPARE(unreadable.at(2).at(1).toString(), QStringLiteral("list.v1.unreadable"));
        QCOMPARE(settings.keptAside(),
                 (QStringList{QStringLiteral("list.v1.unreadable"), QStringLiteral("list.v1.unreadable.2"),
                              QStringLiteral("list.v1.unreadable.3")}));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
