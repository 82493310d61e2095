// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsSaving.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "store/FileBytes.h"
#include "store/HistoryStoreChecks.h"
#include "support/HistoryKeyFixture.h"
#include "support/ShownNotices.h"
#include "support/SmallDisk.h"
#include "support/SmartEditFixture.h"
#include "workspace/WorkspaceActions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace vantrel;

namespace {

/// What keeps the disk from taking a store's write.
enum class Refusal { fullDisk, readOnlyDisk, unwritableFolder };

/// One store as the test drives it: a change it saves, and what the window shows while the save is refused.
struct RefusedStore {
    std::function<void(const QString& word)> change; ///< returns once the save has reported back
    std::function<std::optional<QString>()> shown;
    std::function<QString()> folder; ///< the folder that holds the store's file
};

/// The history, saved with the workbench's Save: what it shows is the line under the note.
struct HistoryUnderTest {
    QTemporaryDir settingsFolder; // off the refusing disk: only the history's writes are refused
    Settings settings{settingsFolder.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
    test::ShownNotices notices{session};
    DictationHistoryStore history;
    WorkspaceActions actions;

    explicit HistoryUnderTest(const test::HistoryKeyFixture& key)
        : history(key.crypto(), settings), actions(session, {}, notices, &history) {
        history.load();
        session.setHistoryTarget(&history);
        test::settle(history);
    }

    RefusedStore driven() {
        return {[this](const QString& word) {
                    session.setTranscript(word, 0);
                    actions.saveToHistory();
                    test::settle(history);
                },
                [this]() -> std::optional<QString> {
                    if (notices.text && notices.text->startsWith(QStringLiteral("Not saved: ")))
                        return notices.text;
                    return std::nullopt;
                },
                [this] { return QFileInfo(history.filePath()).absolutePath(); }};
    }
};

struct SmartEditsUnderTest {
    SmartEditStore store;

    explicit SmartEditsUnderTest(const test::HistoryKeyFixture& key) : store(key.crypto()) { store.load(); }
    ~SmartEditsUnderTest() { store.finishSaving(); }

    RefusedStore driven() {
        return {[this](const QString& word) {
                    store.add(test::directiveEdit(word, word));
                    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading() && !store.isSaving(); }, 60000));
                },
                [this] { return store.saveFailure(); }, [this] { return QFileInfo(store.filePath()).absolutePath(); }};
    }
};

/// The settings' lists (prompts here): what a list's tab shows is the saving's failure. The file is in a folder
/// of the disk, as ~/.config/Vantrel is: the report names that folder, not the disk's.
struct SettingsUnderTest {
    Settings settings;
    SettingsSaving saving{settings};

    explicit SettingsUnderTest(const test::HistoryKeyFixture& key)
        : settings(key.path(QStringLiteral("Vantrel/Vantrel.conf"))) {}

    RefusedStore driven() {
        return {[this](const QString& word) {
                    saving.write(u"prompts.v1", QJsonDocument(QJsonArray{word, QString(4000, u'x')}));
                },
                [this] { return saving.failure(); }, [this] { return QFileInfo(settings.fileName()).absolutePath(); }};
    }
};

void refuse(const test::SmallDisk& disk, Refusal refusal, const QString& folder, bool refused) {
    switch (refusal) {
    case Refusal::fullDisk:
        refused ? disk.fill() : disk.free();
        break;
    case Refusal::readOnlyDisk:
        disk.setReadOnly(refused);
        break;
    case Refusal::unwritableFolder:
        test::SmallDisk::setWritable(folder, !refused);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestSaveFailureReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    // Whatever store the disk refuses, the window says why in whole sentences that name the store's folder (not
    // its disk's root) and the step that helps; the report goes with the first save that succeeds after it.
    void aRefusedSaveNamesTheFolderAndItsStepUntilASaveSucceeds_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("step");
        const QList<std::pair<Refusal, const char*>> refusals = {
            {Refusal::fullDisk, "full disk"},
            {Refusal::readOnlyDisk, "read-only disk"},
            {Refusal::unwritableFolder, "unwritable folder"},
        };
        for (const char* store : {"history", "SmartEdits", "settings"})
            for (const auto& [refusal, name] : refusals)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(store), QLatin1String(name))))
                    << QString::fromLatin1(store) << refusal
                    << (refusal == Refusal::fullDisk       ? QStringLiteral("Free some space on it.")
                        : refusal == Refusal::readOnlyDisk ? QStringLiteral("Mount it for writing again.")
                                                           : QStringLiteral("Check that it is yours and writable."));
    }
    void aRefusedSaveNamesTheFolderAndItsStepUntilASaveSucceeds() {
        QFETCH(QString, store);
        QFETCH(Refusal, refusal);
        QFETCH(QString, step);
        test::HistoryKeyFixture key;
        test::SmallDisk disk(key.folder()); // before the stores, so they end first
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        std::unique_ptr<HistoryUnderTest> history;
        std::unique_ptr<SmartEditsUnderTest> smartEdits;
        std::unique_ptr<SettingsUnderTest> settings;
        RefusedStore driven;
        if (store == u"history")
            driven = (history = std::make_unique<HistoryUnderTest>(key))->driven();
        else if (store == u"SmartEdits")
            driven = (smartEdits = std::make_unique<SmartEditsUnderTest>(key))->driven();
        else
            driven = (settings = std::make_unique<SettingsUnderTest>(key))->driven();
        driven.change(QStringLiteral("first"));
        QCOMPARE(driven.shown(), std::nullopt);

        const QString folder = driven.folder();
        QVERIFY(QFileInfo(folder).isAbsolute());
        refuse(disk, refusal, folder, true);
        driven.change(QStringLiteral("second"));
        const std::optional<QString> shown = driven.shown();
        QVERIFY(shown);
        QVERIFY2(shown->contains(folder + QLatin1Char(' ')) || shown->contains(folder + QLatin1Char('.')),
                 qPrintable(*shown));
        QVERIFY2(shown->endsWith(QLatin1Char('.')), qPrintable(*shown));
        QVERIFY2(shown->endsWith(step), qPrintable(*shown));

        refuse(disk, refusal, folder, false);
        driven.change(QStringLiteral("third"));
        QCOMPARE(driven.shown(), std::nullopt);
    }

    // A Save while the history's file cannot be opened says which file, where, in a sentence of its own (the
    // store's reason alone may be a bare clause), until a Save opens the mended file and writes the note.
    void aSaveWhileTheHistoryCannotBeOpenedNamesTheFileUntilItOpens_data() {
        QTest::addColumn<QByteArray>("unopened");
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("bytes not sealed") << QByteArray(64, 'x');
    }
    void aSaveWhileTheHistoryCannotBeOpenedNamesTheFileUntilItOpens() {
        QFETCH(QByteArray, unopened);
        test::HistoryKeyFixture key;
        const QString file = key.path(HistoryCrypto::historyFileName);
        test::writeBytes(file, unopened);
        HistoryUnderTest under(key);
        QVERIFY(under.history.loadFailure());
        RefusedStore driven = under.driven();
        driven.change(QStringLiteral("Seen today."));
        const std::optional<QString> shown = driven.shown();
        QVERIFY(shown);
        QVERIFY2(shown->startsWith(QStringLiteral("Not saved: %1 in the folder %2 could not be opened: ")
                                       .arg(HistoryCrypto::historyFileName, QDir(key.folder()).absolutePath())),
                 qPrintable(*shown));
        QVERIFY2(shown->endsWith(u'.'), qPrintable(*shown));
        QCOMPARE(test::readBytes(file), unopened); // nothing written over it

        QVERIFY(QFile::remove(file)); // moved away by the clinician
        driven.change(QStringLiteral("Seen today. Kept."));
        QCOMPARE(driven.shown(), std::nullopt);
        QCOMPARE(test::items(under.history).value(0).transcriptText, QStringLiteral("Seen today. Kept."));
    }

    // A sealed file's writer lock that cannot be made pauses saving: the notice names the lock's folder and the
    // step, and goes once Retry takes the lock in a writable folder.
    void aWriterLockThatCannotBeMadeNamesItsFolderUntilRetryTakesIt_data() {
        QTest::addColumn<QString>("store");
        QTest::newRow("history") << "history";
        QTest::newRow("SmartEdits") << "SmartEdits";
    }
    void aWriterLockThatCannotBeMadeNamesItsFolderUntilRetryTakesIt() {
        QFETCH(QString, store);
        test::HistoryKeyFixture key;
        test::SmallDisk disk(key.folder()); // before the stores, so they end first
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        test::SmallDisk::setWritable(key.folder(), false);
        std::unique_ptr<HistoryUnderTest> history;
        std::unique_ptr<SmartEditsUnderTest> smartEdits;
        SealedStore* sealed = nullptr;
        if (store == u"history")
            sealed = &(history = std::make_unique<HistoryUnderTest>(key))->history;
        else
            sealed = &(smartEdits = std::make_unique<SmartEditsUnderTest>(key))->store;
        const std::optional<QString> notice = sealed->readOnlyNotice();
        QVERIFY(notice);
        QVERIFY2(notice->contains(QStringLiteral(" in the folder %1 ").arg(QDir(key.folder()).absolutePath())),
                 qPrintable(*notice));
        QVERIFY2(notice->endsWith(QStringLiteral("Check that the folder is yours and writable, then choose Retry.")),
                 qPrintable(*notice));

        test::SmallDisk::setWritable(key.folder(), true);
        sealed->retryOpening();
        QVERIFY(QTest::qWaitFor([&] { return !sealed->isLoading() && !sealed->isSaving(); }, 60000));
        QCOMPARE(sealed->readOnlyNotice(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSaveFailureReports)
#include "TestSaveFailureReports.moc"
