// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "HistoryStoreChecks.h"
#include "ProcessMemory.h" // the benchmarks' reading of /proc/self, through the bench folder's include path
#include "core/Settings.h"
#include "store/AesGcm.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryListModel.h"
#include "store/SealedBytes.h"
#include "support/HistoryKeyFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;
using test::historyJson;
using test::items;
using test::readBytes;
using test::settle;
using test::titles;
using test::writeBytes;

namespace {

// Exercises the history store against real files, a test keyring and a clock set by hand. Changes
// are made in memory at once and then sealed and written in the background, the previous file
// becoming the ".bak" copy; a second store opened on the same folder shows what reached the disk.
// A test must therefore settle, or let the store be destroyed, before it looks at the file. The
// failure tests damage the file, the key or the disk space, and check that nothing readable or
// recoverable is overwritten.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// updatedMinutes moves only updatedAt, the time by which loading sorts. It matters for histories
// the tests seal themselves; insert and upsert replace it with the store's clock.
DictationHistoryItem makeItem(const QString& title, int updatedMinutes = 0, std::optional<QString> patientKey = {}) {
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.transcriptText = title + QStringLiteral(" transcript");
    item.createdAt = start;
    item.updatedAt = start.addSecs(60 * updatedMinutes);
    item.patientKey = std::move(patientKey);
    return item;
}

// The patient added here is Jane Smith, a name the first test then looks for in the sealed bytes.
DictationHistoryItem fullItem() {
    return test::withEveryPart(makeItem(QStringLiteral("Full"), 0, QStringLiteral("smith|19800101")));
}

// The two messages are compared in full, so a change to the store's wording has to be made here as
// well.
const QString keyUnavailable =
    QStringLiteral("The encryption key for your saved notes could not be read from your keyring (Secret Service). "
                   "If it is locked, unlock it, then try again.");
/// What a working keyring without the history key, while the history is sealed, is said to mean.
const QString keyNotInKeyring =
    QStringLiteral("The key that sealed dictationHistory.enc is not in your keyring; it may come from another computer "
                   "or an earlier keyring. Set it aside, so a new key can be made.");

} // namespace

// The fixture, the settings and the clock are handed to each store, so a store stays local to its
// test and is gone before cleanup frees them.
class TestDictationHistoryStore : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    // Its file lies in the fixture's folder, which is why init creates the fixture first and
    // cleanup lets it go last.
    std::unique_ptr<Settings> m_settings;
    ManualClock m_clock{start};

    // Returns a store that has finished opening, so a test can check its contents or failure at
    // once. Tests about the time during opening build their store directly instead.
    std::unique_ptr<DictationHistoryStore> loadedStore() {
        auto store = std::make_unique<DictationHistoryStore>(m_key->crypto(), *m_settings, m_clock);
        store->load();
        settle(*store); // opening runs in the background; a move of the unencrypted history saves at once
        return store;
    }
    QString historyPath() const { return m_key->path(HistoryCrypto::historyFileName); }
    // The settings entry that holds an unencrypted history until it is moved into the sealed file.
    QString legacyKey() const { return QString(SettingsKeys::dictationHistoryLegacy); }

private Q_SLOTS:
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        // One day after the times makeItem sets, so a time stamped by the store cannot be mistaken
        // for one the test passed in.
        m_clock.set(start.addDays(1));
    }
    void cleanup() {
        m_settings.reset();
        m_key.reset();
    }

    void freshHistoryCreatesFileAndKeyOnFirstChange() {
        auto store = loadedStore();
        QVERIFY(items(*store).isEmpty());
        QCOMPARE(store->loadFailure(), std::nullopt);
        // Opening an absent history is no failure and writes nothing; only the change below
        // creates the file and the key.
        QVERIFY(!QFile::exists(historyPath()));

        // insert returns the item with the times the store gave it. That copy is the one to
        // compare with, since the item passed in still has the old times.
        const DictationHistoryItem stored = store->insert(fullItem());
        settle(*store);
        QCOMPARE(store->loadFailure(), std::nullopt);
        QVERIFY(QFile::exists(historyPath()));
        QVERIFY(m_key->keychain().get(m_key->account()).has_value());
        QVERIFY(!readBytes(historyPath()).contains("Jane"));

        auto reloaded = loadedStore();
        QCOMPARE(items(*reloaded), QList<DictationHistoryItem>{stored});
    }

    void itemWithoutOptionalsRoundTrips() {
        // The store is a temporary, destroyed at the end of this statement. The next line reads
        // the file, so the test relies on the destructor completing the save.
        const DictationHistoryItem stored = loadedStore()->insert(makeItem(QStringLiteral("Bare")));
        // Opened without the store to see the JSON itself: parts that are not set are left out,
        // not written as null. Looking for "patient" covers the patient key too.
        const QByteArray plaintext = m_key->crypto().open(readBytes(historyPath())).value();
        QVERIFY(!plaintext.contains("metrics") && !plaintext.contains("patient"));
        // value(0) gives a default item when the list is empty, so a failed load ends in a failed
        // comparison and not in an access out of range.
        const DictationHistoryItem read = items(*loadedStore()).value(0);
        QCOMPARE(read, stored);
        QCOMPARE(read.metrics, std::nullopt);
        QCOMPARE(read.patientKey, std::nullopt);
    }

    void insertUpsertAndRemoveKeepTheFront() {
        auto store = loadedStore();
        // The offset of -500 minutes must have no effect, as insert stamps both times from the
        // clock.
        const DictationHistoryItem a = store->insert(makeItem(QStringLiteral("A"), -500));
        QCOMPARE(a.createdAt, m_clock.now());
        QCOMPARE(a.updatedAt, m_clock.now());
        const QDateTime insertedAt = m_clock.now();
        m_clock.advanceMs(1000);
        store->insert(makeItem(QStringLiteral("B")));
        m_clock.advanceMs(1000);
        store->insert(makeItem(QStringLiteral("C")));
        QCOMPARE(titles(*store), (QStringList{"C", "B", "A"}));

        m_clock.advanceMs(1000);
        // For an id the store knows, upsert keeps the stored creation time and ignores the one set
        // here, takes the clock's time as the update time and moves the item to the front.
        DictationHistoryItem changed = a;
        changed.title = QStringLiteral("A2");
        changed.createdAt = start;
        const DictationHistoryItem upserted = store->upsert(changed);
        QCOMPARE(upserted.createdAt, insertedAt);
        QCOMPARE(upserted.updatedAt, m_clock.now());
        QCOMPARE(titles(*store), (QStringList{"A2", "C", "B"}));

        // For an unknown id, upsert acts as an insert does, and the creation time is the clock's
        // as well.
        const DictationHistoryItem fresh = store->upsert(makeItem(QStringLiteral("D"), -5));
        QCOMPARE(fresh.createdAt, m_clock.now());
        QCOMPARE(titles(*store), (QStringList{"D", "A2", "C", "B"}));

        // Without this wait an earlier save could still replace the file after its bytes are read,
        // and the comparison below would pass for the wrong reason.
        settle(*store);
        const QByteArray before = readBytes(historyPath());
        QSignalSpy itemsChanged(store.get(), &DictationHistoryStore::itemsChanged);
        // Removing an unknown id changes no item, so no signal is sent, yet a save follows. The
        // plaintext is the same, but each seal uses a new nonce, so the bytes differ.
        store->remove(QUuid::createUuid());
        QCOMPARE(itemsChanged.count(), 0);
        settle(*store);
        QVERIFY(readBytes(historyPath()) != before); // rewritten all the same
        store->remove(a.id);
        QCOMPARE(titles(*store), (QStringList{"D", "C", "B"}));
        settle(*store);
        QCOMPARE(titles(*loadedStore()), (QStringList{"D", "C", "B"}));
    }

    void loadSortsLatestFirstKeepingTies() {
        const QList<DictationHistoryItem> stored{
            makeItem(QStringLiteral("old"), 1), makeItem(QStringLiteral("tie1"), 5), makeItem(QStringLiteral("new"), 9),
            makeItem(QStringLiteral("tie2"), 5)};
        // Sealed by the test and not inserted, because insert would replace the update times and
        // set the order itself. With times 9, 5, 5 and 1 the order is clear except for the ties,
        // which keep their order in the file.
        writeBytes(historyPath(), test::sealed(m_key->crypto(), historyJson(stored)).value());
        QCOMPARE(titles(*loadedStore()), (QStringList{"new", "tie1", "tie2", "old"}));
    }

    void countsItemsOfOnePatient() {
        auto store = loadedStore();
        store->insert(makeItem(QStringLiteral("1"), 0, QStringLiteral("smith|1980")));
        store->insert(makeItem(QStringLiteral("2"), 0, QStringLiteral("smith|1980")));
        store->insert(makeItem(QStringLiteral("3"), 0, QStringLiteral("jones|1970")));
        store->insert(makeItem(QStringLiteral("4")));
        QCOMPARE(store->countForPatient(QStringLiteral("smith|1980")), 2);
        QCOMPARE(store->countForPatient(QStringLiteral("jones|1970")), 1);
        QCOMPARE(store->countForPatient(QStringLiteral("brown|1960")), 0);
        // A null key must not match item "4", which has no patient.
        QCOMPARE(store->countForPatient(QString()), 0);

        // Newest first, the rows are 4 3 2 1, so row 2 is "2". The upsert moves it to the front,
        // giving 2 4 3 1, and row 3 is then "1". That leaves none under smith and two under jones.
        DictationHistoryItem refiled = items(*store).at(2); // "2", now filed under the other patient
        refiled.patientKey = QStringLiteral("jones|1970");
        store->upsert(refiled);
        store->remove(items(*store).at(3).id); // "1"
        QCOMPARE(store->countForPatient(QStringLiteral("smith|1980")), 0);
        QCOMPARE(store->countForPatient(QStringLiteral("jones|1970")), 2);
        settle(*store);
        QCOMPARE(loadedStore()->countForPatient(QStringLiteral("jones|1970")), 2); // counted as the file opens
    }

    void theListModelFollowsEachChangeByTheRowItTouched() {
        auto store = loadedStore();
        for (const QString& title :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")})
            store->insert(makeItem(title));
        // Built after the four inserts, so the spies below count only the changes that follow.
        HistoryListModel model(*store); // D C B A
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // A persistent index is updated by the model's row signals. It points at C and goes from
        // row 1 to 2 to 3 as rows are moved and inserted above it, which holds only if those
        // signals are right.
        const QPersistentModelIndex c = model.index(1);

        DictationHistoryItem refiled = items(*store).at(2);
        refiled.title = QStringLiteral("B2");
        store->upsert(refiled); // B2 D C A: one row moved up and changed, the rest only shifted
        QCOMPARE(moved.count(), 1);
        // The arguments of rowsMoved are source parent, first row, last row, target parent and
        // target row, so 1 is where the row came from and 4 where it went.
        QCOMPARE(moved.first().at(1).toInt(), 2);
        QCOMPARE(moved.first().at(4).toInt(), 0);
        QCOMPARE(changed.count(), 1);
        // The change is reported at row 0, where the item is after the move, not at row 2, where
        // it was.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(c.row(), 2);

        store->insert(makeItem(QStringLiteral("E"))); // E B2 D C A
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        // The last item is A, in row 4 of five.
        store->remove(items(*store).last().id);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 4);
        // A reset would make views drop their selection and scroll position and would invalidate
        // persistent indexes such as c.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(c.row(), 3);

        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.data(model.index(row), Qt::DisplayRole).toString());
        QCOMPARE(shown, (QStringList{"E", "B2", "D", "C"}));
        QCOMPARE(shown, titles(*store));
    }

    void unreadableFileSuspendsSaving_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expectedFailure");
        QTest::newRow("empty file") << "empty"
                                    << "the file is empty";
        QTest::newRow("key gone") << "no key" << keyNotInKeyring;
        // Taken from AesGcm itself, so these rows follow its wording without a copy of the text
        // here.
        QTest::newRow("byte changed") << "flip" << AesGcm::error(AesGcm::Failure::authenticationFailure).message;
        QTest::newRow("27 bytes") << "truncate" << AesGcm::error(AesGcm::Failure::incorrectParameterSize).message;
        // This file is sealed with the right key and opens, but its JSON has no title: decryption
        // succeeds and decoding fails.
        QTest::newRow("item without title") << "undecodable"
                                            << "The stored data could not be read.";
    }
    void unreadableFileSuspendsSaving() {
        QFETCH(QString, damage);
        QFETCH(QString, expectedFailure);
        loadedStore()->insert(makeItem(QStringLiteral("precious")));
        QByteArray bytes = readBytes(historyPath());
        if (damage == u"empty")
            bytes.clear();
        else if (damage == u"flip")
            bytes[20] = char(bytes[20] ^ 1);
        else if (damage == u"truncate")
            bytes.truncate(27);
        else if (damage == u"undecodable")
            bytes =
                test::sealed(m_key->crypto(), R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","transcriptText":"x",)"
                                              R"("versions":[],"createdAt":1,"updatedAt":2}])")
                    .value();
        else if (damage == u"no key")
            m_key->keychain().remove(m_key->account());
        // Rewritten in each row. For "no key" the bytes are the same as before, and only the
        // keyring has changed.
        writeBytes(historyPath(), bytes);

        auto store = loadedStore();
        QCOMPARE(store->loadFailure(), expectedFailure);
        QVERIFY(items(*store).isEmpty());

        store->insert(makeItem(QStringLiteral("new")));
        // Even this removal of an unknown id would normally cause a save, so together with the
        // insert it tries both ways of reaching the disk.
        store->remove(QUuid::createUuid());
        QCOMPARE(titles(*store), QStringList{"new"}); // shown, but never written
        QCOMPARE(readBytes(historyPath()), bytes);
        // Making a backup is the first step towards replacing a file, and that must not start
        // either.
        QVERIFY(!QFile::exists(historyPath() + QStringLiteral(".bak")));
        // No new key may be made while a file sealed with the lost one is in place. If the old key
        // came back, it would find its place taken.
        if (damage == u"no key")
            QCOMPARE(m_key->keychain().get(m_key->account()), std::nullopt);
    }

    // A history sealed under a key the working keyring does not hold (reset, or a home folder from another computer)
    // says so by name and can be set aside; the next save then makes a key and saving goes on in the same run, the
    // earlier file and its backup kept byte for byte, never over one set aside before.
    void aHistoryWhoseKeyIsElsewhereIsSetAsideAndSavingGoesOn_data() {
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<QString>("said");
        QTest::newRow("no key in the keyring") << "no key" << keyNotInKeyring;
        QTest::newRow("another key in the keyring")
            << "another key" << AesGcm::error(AesGcm::Failure::authenticationFailure).message;
        QTest::newRow("a file set aside before") << "no key, one set aside" << keyNotInKeyring;
    }
    void aHistoryWhoseKeyIsElsewhereIsSetAsideAndSavingGoesOn() {
        QFETCH(QString, keyring);
        QFETCH(QString, said);
        {
            // Two saves are needed before a backup exists, and waiting between them keeps the
            // first from being skipped in favour of the second.
            auto earlier = loadedStore();
            earlier->insert(makeItem(QStringLiteral("precious")));
            settle(*earlier);
            earlier->insert(makeItem(QStringLiteral("more precious"))); // the first save becomes the backup
            settle(*earlier);
        }
        const QString backupPath = historyPath() + QStringLiteral(".bak");
        const QByteArray file = readBytes(historyPath());
        const QByteArray backup = readBytes(backupPath);
        QVERIFY(!backup.isEmpty());
        const QString setAsideBefore = historyPath() + QStringLiteral(".unreadable");
        if (keyring.endsWith(u"one set aside"))
            writeBytes(setAsideBefore, "set aside by an earlier run");
        // Either the key is replaced, so the file is read but fails authentication, or it is
        // missing altogether. Both must offer to set the file aside.
        if (keyring == u"another key")
            m_key->storeUserKey(AesGcm::randomBytes(32).value());
        else
            m_key->keychain().remove(m_key->account());

        auto store = loadedStore();
        QCOMPARE(store->loadFailure(), said);
        QVERIFY(store->document().canSetAside());
        store->insert(makeItem(QStringLiteral("typed meanwhile")));
        settle(*store);
        QCOMPARE(readBytes(historyPath()), file); // nothing written over it before it is set aside

        // Setting aside moves the file and its backup out of the way and lifts the pause. The
        // session typed meanwhile is then saved without another change being made.
        const Result<void> setAside = store->document().setAside();
        QVERIFY(setAside.ok());
        settle(*store);
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QVERIFY(m_key->keychain().get(m_key->account()).has_value());
        // With ".unreadable" already taken, the file goes to ".unreadable.2". The backup has a
        // name of its own that is still free, so it needs no number in any row.
        const QString aside =
            keyring.endsWith(u"one set aside") ? historyPath() + QStringLiteral(".unreadable.2") : setAsideBefore;
        QCOMPARE(readBytes(aside), file);
        QCOMPARE(readBytes(backupPath + QStringLiteral(".unreadable")), backup);
        if (keyring.endsWith(u"one set aside"))
            QCOMPARE(readBytes(setAsideBefore), QByteArray("set aside by an earlier run"));
        // The new file starts from what was in memory; the sessions in the file set aside are not
        // merged into it.
        QCOMPARE(titles(*loadedStore()), QStringList{"typed meanwhile"});
    }

    void failedWriteIsReportedAndRetried_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk full") << "disk";
        QTest::newRow("key unavailable for a while") << "key";
    }
    void failedWriteIsReportedAndRetried() {
        QFETCH(QString, fault);
        auto store = loadedStore();
        store->insert(makeItem(QStringLiteral("first")));
        settle(*store);
        const QByteArray saved = readBytes(historyPath());
        // Kept so the very same key can be put back later. A different one could not open the file
        // already saved.
        const std::optional<QString> key = m_key->keychain().get(m_key->account());

        QSignalSpy failureChanged(store.get(), &DictationHistoryStore::saveFailureChanged);
        QSignalSpy finished(store.get(), &DictationHistoryStore::saveFinished);
        if (fault == u"disk") {
            // The new title alone has 4000 characters, far more than the 10 spare bytes, so the
            // write fails partway. The wait has to be inside this scope because the save runs in
            // the background and the limit ends with the scope.
            test::FileSizeLimit limit(saved.size() + 10);
            store->insert(makeItem(QString(4000, u'x')));
            settle(*store);
        } else {
            // The key is put back only after the wait, so the save is sure to find it missing. As
            // a sealed file exists, the store must report this and not make a new key.
            m_key->keychain().remove(m_key->account());
            store->insert(makeItem(QStringLiteral("second")));
            settle(*store);
            m_key->keychain().set(m_key->account(), *key);
        }
        // A write that failed is a save failure, not a history that could not be opened.
        QVERIFY(store->saveFailure().has_value());
        QCOMPARE(store->loadFailure(), std::nullopt);
        if (fault == u"key")
            QCOMPARE(*store->saveFailure(), keyNotInKeyring);
        // The spies were made after the first save, so they count one failed save and one change
        // from no failure to a failure.
        QCOMPARE(failureChanged.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<std::optional<QString>>(), store->saveFailure());
        // The failed write left the earlier file untouched, byte for byte.
        QCOMPARE(readBytes(historyPath()), saved);

        // The next change writes the whole history, including the session whose save failed, so
        // nothing has to be added again. The failure clearing is the second change the spy sees.
        store->insert(makeItem(QStringLiteral("third")));
        settle(*store);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(failureChanged.count(), 2);
        QCOMPARE(finished.last().first().value<std::optional<QString>>(), std::optional<QString>());
        QCOMPARE(items(*loadedStore()), items(*store));
        QCOMPARE(items(*store).size(), 3);
    }

    void aMissingFileOpensItsBackupWhichIsNeverWrittenOver() {
        {
            auto store = loadedStore();
            store->insert(makeItem(QStringLiteral("old"), 1));
            settle(*store);
            store->insert(makeItem(QStringLiteral("older"), 0)); // the backup now holds "old"
            settle(*store);
            store->insert(makeItem(QStringLiteral("kept"), 2)); // and now "old" and "older"
            settle(*store);
        }
        QVERIFY(QFile::remove(historyPath()));
        const QString backup = historyPath() + QStringLiteral(".bak");

        auto store = loadedStore();
        // Each save backed up the file before it, so only "kept", which was in the last save
        // alone, is lost.
        QCOMPARE(titles(*store), (QStringList{"older", "old"}));
        // Opening from the backup is told as a notice and not as a load failure, because saving
        // can go on.
        QVERIFY(store->recoveryNotice().has_value());
        QCOMPARE(store->loadFailure(), std::nullopt);

        // Two saves: the first writes the sealed file beside the backup, the second backs up that new file.
        store->insert(makeItem(QStringLiteral("new")));
        settle(*store);
        QCOMPARE(titles(*loadedStore()), (QStringList{"new", "older", "old"}));
        store->insert(makeItem(QStringLiteral("newer")));
        settle(*store);
        QCOMPARE(titles(*loadedStore()), (QStringList{"newer", "new", "older", "old"}));
        // The second save copied the file holding "new", "older" and "old" to the backup, so
        // losing the main file again costs only "newer".
        QFile::remove(historyPath());
        QCOMPARE(titles(*loadedStore()), (QStringList{"new", "older", "old"})); // the backup still holds every old note
        QVERIFY(QFile::exists(backup));
    }

    void temporariesOfAKilledSaveGoWhenTheHistoryOpens() {
        loadedStore()->insert(makeItem(QStringLiteral("kept")));
        // Named like the history file with a dot and six characters added, as a save that was cut
        // off would leave it.
        writeBytes(historyPath() + QStringLiteral(".Xy12Zq"), "half a history");
        auto store = loadedStore();
        QCOMPARE(titles(*store), QStringList{"kept"});
        // The lock file stays. There is no backup in the list because only one save was made.
        QCOMPARE(QDir(m_key->folder()).entryList(QDir::Files).filter(QStringLiteral("dictationHistory")),
                 (QStringList{"dictationHistory.enc", "dictationHistory.enc.lock"}));
    }

    void aHistoryTooLargeToHoldIsRefusedUnread() {
        // Sparse: 3 GiB long, no disk used. Read whole, it would take 3 GiB of memory, and with the key there its
        // length would reach the cipher.
        QVERIFY(test::sealed(m_key->crypto(), "makes the history key").ok());
        constexpr qint64 size = qint64(3) << 30;
        {
            QFile file(historyPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        // Size and time are noted so the checks at the end can show that the file was not touched,
        // without reading 3 GiB.
        const QDateTime modified = QFileInfo(historyPath()).lastModified();
        // Clears the peak left by earlier tests in this process, which would otherwise count
        // against this one.
        bench::resetPeakResident();
        auto store = loadedStore();
        // The most this process held in memory meanwhile, far below the file's size.
        constexpr qint64 residentBound = qint64(512) << 20;
        const qint64 peak = bench::peakResidentBytes();
        // A result of 0 would mean the figure could not be read, and the bound below would then
        // pass without proving anything.
        QVERIFY(peak > 0);
        QVERIFY2(peak < residentBound, qPrintable(QString::number(peak >> 20) + QStringLiteral(" MB resident")));
        QVERIFY(store->loadFailure());
        QVERIFY2(store->loadFailure()->contains(QStringLiteral("larger than 1 GB")), qPrintable(*store->loadFailure()));
        QCOMPARE(store->size(), 0);
        store->insert(makeItem(QStringLiteral("kept in memory")));
        settle(*store);
        QVERIFY(store->holdsUnsavedChanges()); // saving paused: the window says so and keeps the session
        QCOMPARE(QFileInfo(historyPath()).size(), size);
        QCOMPARE(QFileInfo(historyPath()).lastModified(), modified);
    }

    void aSaveThatWouldPassTheReadLimitIsRefusedUnwritten() {
        // A small limit stands for the 1 GiB one: the same rule, reached by a few sessions.
        constexpr qint64 limit = 4096;
        // Built here because loadedStore has no parameter for the limit.
        auto store = std::make_unique<DictationHistoryStore>(m_key->crypto(), *m_settings, m_clock, limit);
        store->load();
        settle(*store);
        store->insert(makeItem(QStringLiteral("small")));
        settle(*store);
        QCOMPARE(store->saveFailure(), std::nullopt);
        const QByteArray saved = readBytes(historyPath());

        // The title has 4096 characters, so it fills the limit by itself before the transcript,
        // the JSON around it and the seal are added.
        const DictationHistoryItem large = store->insert(makeItem(QString(limit, u'x')));
        settle(*store);
        QVERIFY(store->saveFailure());
        QVERIFY2(store->saveFailure()->contains(QStringLiteral("Delete sessions you no longer need from History")),
                 qPrintable(*store->saveFailure()));
        QVERIFY(store->holdsUnsavedChanges()); // the banner says so, and the session stays in the window
        QCOMPARE(readBytes(historyPath()), saved);
        QVERIFY(!QFile::exists(historyPath() + QStringLiteral(".bak"))); // not even backed up

        // Deleting what made it too large makes room again, and what is written reads back under the same limit.
        store->remove(large.id);
        settle(*store);
        QCOMPARE(store->saveFailure(), std::nullopt);
        // Opened with the same small limit, since the default one would accept the file whatever
        // its size.
        DictationHistoryStore reopened(m_key->crypto(), *m_settings, m_clock, limit);
        reopened.load();
        settle(reopened);
        QCOMPARE(reopened.loadFailure(), std::nullopt);
        QCOMPARE(titles(reopened), QStringList{"small"});
    }

    void anUnreadableBackupOfAMissingFileSuspendsSaving() {
        loadedStore()->insert(makeItem(QStringLiteral("precious")));
        const QString backup = historyPath() + QStringLiteral(".bak");
        // Leaves the backup as the only copy, which the lines below then damage in its ciphertext,
        // at byte 20.
        QVERIFY(QFile::rename(historyPath(), backup));
        QByteArray bytes = readBytes(backup);
        bytes[20] = char(bytes[20] ^ 1);
        writeBytes(backup, bytes);

        auto store = loadedStore();
        QVERIFY(store->loadFailure().has_value());
        store->insert(makeItem(QStringLiteral("new")));
        settle(*store);
        // A new main file would be opened in place of the backup from then on, and the damaged
        // notes would drop out of sight.
        QVERIFY(!QFile::exists(historyPath()));
        QCOMPARE(readBytes(backup), bytes);
    }

    // Asks for three saves without waiting between them. Whatever number of writes they lead to,
    // the last state must be the one on disk.
    void backToBackSavesLeaveTheNewestOnDisk() {
        auto store = loadedStore();
        const DictationHistoryItem first = store->insert(makeItem(QStringLiteral("first")));
        store->insert(makeItem(QStringLiteral("second")));
        DictationHistoryItem renamed = first;
        renamed.title = QStringLiteral("renamed");
        store->upsert(renamed); // asked for while the earlier saves may still be on their way
        QVERIFY(store->isSaving());
        settle(*store);
        QCOMPARE(titles(*loadedStore()), (QStringList{"renamed", "second"}));
    }

    void sessionsStoredWhileOpeningStayInFront() {
        writeBytes(historyPath(),
                   test::sealed(m_key->crypto(), historyJson({makeItem(QStringLiteral("saved"), 5)})).value());
        // Not made with loadedStore, which would wait until the file is open and so skip the stage
        // under test.
        DictationHistoryStore store(m_key->crypto(), *m_settings, m_clock);
        QSignalSpy loading(&store, &DictationHistoryStore::loadingChanged);
        store.load();
        QVERIFY(store.isLoading());
        store.insert(makeItem(QStringLiteral("during")));
        QVERIFY(!store.isSaving()); // nothing is written before the file has opened
        settle(store);
        // One signal when loading starts and one when it ends.
        QCOMPARE(loading.count(), 2);
        QCOMPARE(titles(store), (QStringList{"during", "saved"}));
        // Nobody asked for a save after the file opened, so the store must have written the
        // held-back session by itself.
        QCOMPARE(titles(*loadedStore()), (QStringList{"during", "saved"}));
    }

    void sessionsStoredWhileOpeningReachTheDiskWhenTheApplicationEnds() {
        writeBytes(historyPath(),
                   test::sealed(m_key->crypto(), historyJson({makeItem(QStringLiteral("saved"), 5)})).value());
        {
            DictationHistoryStore store(m_key->crypto(), *m_settings, m_clock);
            store.load();
            store.insert(makeItem(QStringLiteral("during")));
            // It has to take in the opened file first and save afterwards. Saving only what is in
            // memory would replace "saved" with a history of one session.
            store.finishSaving(); // the application ends: no event loop delivers the opened file any more
            QCOMPARE(titles(store), (QStringList{"during", "saved"}));
        }
        QCOMPARE(titles(*loadedStore()), (QStringList{"during", "saved"}));
    }

    void tenThousandSessionsOpenSaveAndRestore() {
        QList<DictationHistoryItem> generated;
        // Each session is a minute older than the one before it, so the list is already in loading
        // order and can be compared directly with what the store holds. The remainder spreads the
        // sessions over 97 patients.
        for (int i = 0; i < 10000; ++i)
            generated.append(
                makeItem(QStringLiteral("Session %1").arg(i), -i, QStringLiteral("patient|%1").arg(i % 97)));
        writeBytes(historyPath(), test::sealed(m_key->crypto(), historyJson(generated)).value());
        auto store = loadedStore();
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(items(*store), generated);

        // Its id is already in the store, so the item moves and the count stays. With one removed
        // and one inserted, 10000 sessions remain.
        DictationHistoryItem restored = generated.at(5000); // filed again after a restore: to the front
        restored.title = QStringLiteral("restored");
        store->upsert(restored);
        store->remove(generated.at(9999).id);
        store->insert(makeItem(QStringLiteral("new")));
        settle(*store);
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(items(*store).size(), 10000);
        QCOMPARE(titles(*store).mid(0, 3), (QStringList{"new", "restored", "Session 0"}));
        // Only the changed items were encoded again, yet the file holds exactly the encoding of them all.
        const QByteArray plaintext = m_key->crypto().open(readBytes(historyPath())).value();
        // A byte-for-byte match would reveal an outdated encoding, a wrong order or a misplaced
        // comma between reused parts.
        QCOMPARE(plaintext, historyJson(items(*store)));
        QCOMPARE(items(*loadedStore()), items(*store));
    }

    void legacyHistoryMovesIntoTheSealedFile() {
        const QList<DictationHistoryItem> legacy{makeItem(QStringLiteral("middle"), 5),
                                                 makeItem(QStringLiteral("old"), 1),
                                                 makeItem(QStringLiteral("newest"), 9)};
        // The unencrypted history is the same JSON array, kept as text in the settings and here
        // deliberately out of order.
        m_settings->setValue(legacyKey(), QString::fromUtf8(historyJson(legacy)));
        auto store = loadedStore();
        QCOMPARE(titles(*store), (QStringList{"newest", "middle", "old"}));
        QCOMPARE(store->loadFailure(), std::nullopt);
        QVERIFY(QFile::exists(historyPath()));
        // The readable copy goes once the sealed file is written, so the notes do not stay on disk
        // unencrypted.
        QVERIFY(!m_settings->contains(legacyKey()));
        QCOMPARE(titles(*loadedStore()), (QStringList{"newest", "middle", "old"}));
    }

    void undecodableLegacyHistoryIsKeptAndReported() {
        const QString broken = QStringLiteral(R"([{"id":"not a uuid","title":"T"}])");
        m_settings->setValue(legacyKey(), broken);
        // The trouble is with the settings entry, so it is reported through the settings and not
        // as a failure to open the history file.
        QSignalSpy unreadable(m_settings.get(), &Settings::listUnreadable);
        auto store = loadedStore();
        QVERIFY(items(*store).isEmpty());
        QCOMPARE(unreadable.count(), 1);
        QCOMPARE(m_settings->stringValue(legacyKey()), broken);
        // With nothing decoded there is nothing to move, so no empty history is created beside the
        // text that was kept.
        QVERIFY(!QFile::exists(historyPath()));
    }

    void legacyHistoryStaysWhenTheMoveFails() {
        // The failure below depends on a machine-wide key store the fixture can set up only with
        // enough rights, so elsewhere the test is skipped and not failed.
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        m_key->provisionMachineKey("broken"); // a new key could never be read back
        const QString legacy = QString::fromUtf8(historyJson({makeItem(QStringLiteral("only"))}));
        m_settings->setValue(legacyKey(), legacy);
        auto store = loadedStore();
        // The sessions are shown even though they could not be moved; only the save is reported as
        // failed.
        QCOMPARE(titles(*store), QStringList{"only"});
        QCOMPARE(store->saveFailure(), keyUnavailable);
        QVERIFY(!QFile::exists(historyPath()));
        // The unencrypted copy may be deleted only after the sealed one is written. In the other
        // order, a failure here would lose the only copy.
        QCOMPARE(m_settings->stringValue(legacyKey()), legacy);
    }
};

// Runs with a core application and no display. Its event loop is what lets settle receive the
// results of background loads and saves.
QTEST_GUILESS_MAIN(TestDictationHistoryStore)
#include "TestDictationHistoryStore.moc"
