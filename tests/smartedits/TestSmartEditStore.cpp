// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditStore.h"
#include "store/AesGcm.h"
#include "store/FileBytes.h"
#include "store/FileSizeLimit.h"
#include "store/SealedBytes.h"
#include "support/SmartEditFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;
using test::readBytes;
using test::writeBytes;

namespace {

// Checks the store that keeps smart edits in an encrypted file with a backup of the version
// before. Loading and saving finish after the call returns, so a test calls a method, waits with
// settle(), and then looks at the items, the reported failures or the bytes on disk; loadedStore()
// opens the same file again to show what was really written. The tests share a key fixture and a
// clock moved by hand, both renewed by init(). Where a file cannot be opened, new edits must stay
// in memory and the file must stay as it is.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
/// What a working keyring without the history key, while the smart edits are sealed, is said to mean.
const QString keyNotInKeyring = QStringLiteral("The key that sealed smartEdits.enc is not in your keyring; it may come "
                                               "from another computer or an earlier keyring.");

SmartEdit makeEdit(const QString& name, SmartEditScope scope = SmartEditScope::global()) {
    SmartEdit edit = test::lineDeletingEdit(name, std::move(scope));
    edit.examples = {{QUuid::createUuid(), QStringLiteral("BP 120/80"), QString(), start}};
    edit.createdAt = edit.updatedAt = start; // add() replaces them; files written by the tests keep them
    return edit;
}

QStringList names(const QList<SmartEdit>& edits) {
    QStringList result;
    for (const SmartEdit& edit : edits)
        result.append(edit.name);
    return result;
}

// Both flags are waited for, since an edit added during loading is saved afterwards. A failed
// QVERIFY returns from this helper alone: the test is marked as failed, but its function goes on
// with the next line.
void settle(const SmartEditStore& store) {
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading() && !store.isSaving(); }, 60000));
}

} // namespace

class TestSmartEditStore : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    ManualClock m_clock{start};

    // The store is returned even if its file could not be opened, so a caller who expects trouble
    // has to look at loadFailure().
    std::unique_ptr<SmartEditStore> loadedStore() {
        auto store = std::make_unique<SmartEditStore>(m_key->crypto(), m_clock);
        store->load();
        settle(*store);
        return store;
    }
    QString filePath() const { return m_key->path(HistoryCrypto::smartEditsFileName); }
    QString backupPath() const { return filePath() + QStringLiteral(".bak"); }
    // value() requires that sealing worked. Sealing through crypto() also creates the history key
    // when there is none yet, which the missing-key case undoes by removing the key afterwards.
    void writeSealed(const QByteArray& plaintext) {
        writeBytes(filePath(), test::sealed(m_key->crypto(), plaintext).value());
    }

private Q_SLOTS:
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_clock.set(start);
    }
    void cleanup() { m_key.reset(); }

    void firstWriteMakesTheFileAndTheSecondItsBackup() {
        auto store = loadedStore();
        QVERIFY(store->items().isEmpty());
        QCOMPARE(store->loadFailure(), std::nullopt);
        QVERIFY(!QFile::exists(filePath()));

        const SmartEdit first = store->add(makeEdit(QStringLiteral("first")));
        settle(*store);
        QVERIFY(QFile::exists(filePath()));
        // The backup holds the version that was there before, so there is none after the first
        // write; the second write leaves exactly the bytes of the first file in it.
        QVERIFY(!QFile::exists(backupPath()));
        QVERIFY(!readBytes(filePath()).contains("BP 120/80"));
        const QByteArray firstFile = readBytes(filePath());

        m_clock.set(start.addSecs(1));
        store->add(makeEdit(QStringLiteral("second")));
        settle(*store);
        QCOMPARE(readBytes(backupPath()), firstFile);
        QCOMPARE(loadedStore()->items(), store->items());
        QCOMPARE(store->items().first(), first);
    }

    void theFileIsTheSortedEnvelope() {
        auto store = loadedStore();
        SmartEdit edit = makeEdit(QStringLiteral("scoped"), SmartEditScope::prompt(QStringLiteral("p1")));
        // 1500 ms past nine is written as 09:00:01Z: the fraction is dropped, not rounded up. Keys
        // are in alphabetical order, so edits come before schema, and after opens the example.
        m_clock.set(start.addMSecs(1500));
        store->add(edit);
        settle(*store);
        const QByteArray plaintext = m_key->crypto().open(readBytes(filePath())).value();
        QVERIFY2(plaintext.startsWith(R"({"edits":[{"createdAt":"2026-03-01T09:00:01Z","examples":[{"after":"")"),
                 plaintext.constData());
        QVERIFY(plaintext.endsWith(R"(],"schema":"smartedit.v1"})"));
        QVERIFY(plaintext.contains(R"("scope":{"kind":"prompt","promptId":"p1"})"));
    }

    void addTakesThePositionAfterTheLargest() {
        auto store = loadedStore();
        QCOMPARE(store->add(makeEdit(QStringLiteral("a"))).position, 0);
        // Traced: a has 0, the next edit is added at 1 and moved to 5, the third is added at 6 and
        // moved to 2. The largest is then 5, so b gets 6, where counting the items would have
        // given 3.
        for (qint64 position : {5, 2}) {
            SmartEdit edit = store->add(makeEdit(QString::number(position)));
            edit.position = position;
            store->update(edit);
        }
        QCOMPARE(names(store->items()), (QStringList{"a", "2", "5"}));
        QCOMPARE(store->add(makeEdit(QStringLiteral("b"))).position, 6);
        settle(*store);
    }

    void orderIsPositionThenCreation() {
        auto store = loadedStore();
        SmartEdit later = store->add(makeEdit(QStringLiteral("later")));
        // Turning the clock back gives the second edit the older creation time. It is added at
        // position 1, then set to 0 like the first, so createdAt decides the tie and update() must
        // sort again.
        m_clock.set(start.addSecs(-60));
        SmartEdit earlier = store->add(makeEdit(QStringLiteral("earlier")));
        earlier.position = later.position;
        store->update(earlier);
        QCOMPARE(names(store->items()), (QStringList{"earlier", "later"}));
        settle(*store);
        QCOMPARE(names(loadedStore()->items()), (QStringList{"earlier", "later"}));
    }

    void changesOfUnknownIdsAndCounts() {
        auto store = loadedStore();
        const SmartEdit edit = store->add(makeEdit(QStringLiteral("a")));
        settle(*store);
        QSignalSpy finished(store.get(), &SmartEditStore::saveFinished);

        SmartEdit stranger = makeEdit(QStringLiteral("stranger"));
        // Unknown ids and an empty list change nothing and must not cause a save, so the count
        // stays at 0.
        store->update(stranger);
        store->setEnabled(stranger.id, false);
        store->recordRevert(stranger.id);
        store->recordApplications({});
        settle(*store);
        QCOMPARE(finished.count(), 0);

        m_clock.set(start.addSecs(30));
        // An id listed twice counts twice, the unknown one is skipped, and the whole list leads to
        // one save. Being applied moves lastAppliedAt but not updatedAt, which remains at the
        // start.
        store->recordApplications({edit.id, stranger.id, edit.id});
        settle(*store);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(store->items().first().stats.appliedCount, 2);
        QCOMPARE(store->items().first().stats.lastAppliedAt, start.addSecs(30));
        QCOMPARE(store->items().first().updatedAt, start);
        QCOMPARE(store->item(edit.id), std::optional(store->items().first()));
        QVERIFY(!store->item(stranger.id));

        store->recordRevert(edit.id);
        store->setEnabled(edit.id, false);
        store->remove(stranger.id);
        settle(*store);
        const SmartEdit stored = loadedStore()->items().first();
        QCOMPARE(stored.stats.revertedCount, 1);
        QCOMPARE(stored.isEnabled, false);
        QCOMPARE(stored.updatedAt, start.addSecs(30));

        store->remove(edit.id);
        settle(*store);
        QVERIFY(loadedStore()->items().isEmpty());
    }

    void scopeSelection() {
        auto store = loadedStore();
        store->add(makeEdit(QStringLiteral("global")));
        store->add(makeEdit(QStringLiteral("p1"), SmartEditScope::prompt(QStringLiteral("p1"))));
        const SmartEdit off =
            store->add(makeEdit(QStringLiteral("p1 off"), SmartEditScope::prompt(QStringLiteral("p1"))));
        store->add(makeEdit(QStringLiteral("p2"), SmartEditScope::prompt(QStringLiteral("p2"))));
        store->setEnabled(off.id, false);
        // editsInScope() includes switched-off edits, enabledEdits() leaves them out. Global edits
        // belong to both lists, and prompt ids are compared with case, so “P1” gets the global one
        // alone.
        QCOMPARE(names(store->editsInScope(QStringLiteral("p1"))), (QStringList{"global", "p1", "p1 off"}));
        QCOMPARE(names(store->enabledEdits(QStringLiteral("p1"))), (QStringList{"global", "p1"}));
        QCOMPARE(names(store->enabledEdits(QStringLiteral("P1"))), (QStringList{"global"}));
        settle(*store);
    }

    void unreadableFilesSuspendSaving_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        // Failures are compared by their beginning, so more text may follow, as after the colon in
        // the folder row. Damage and a wrong key share one message, because the AES-GCM check
        // fails alike for both.
        QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral("the file is empty");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("could not be read from disk: ");
        const QString notOpened = QStringLiteral("The encrypted data could not be opened");
        const QString notDecoded = QStringLiteral("The stored data could not be read.");
        QTest::newRow("damaged") << QStringLiteral("damaged") << notOpened;
        QTest::newRow("another key") << QStringLiteral("other key") << notOpened;
        QTest::newRow("no key") << QStringLiteral("no key") << keyNotInKeyring;
        QTest::newRow("not JSON") << QStringLiteral("not json") << notDecoded;
        QTest::newRow("no schema") << QStringLiteral("no schema") << notDecoded;
        QTest::newRow("bad edit") << QStringLiteral("bad edit") << notDecoded;
    }

    void unreadableFilesSuspendSaving() {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        QByteArray good = SmartEditStore::encodeEnvelope({makeEdit(QStringLiteral("kept"))});
        if (fault == u"empty") {
            writeBytes(filePath(), {});
        } else if (fault == u"folder") {
            QVERIFY(QDir().mkpath(filePath()));
        } else if (fault == u"damaged") {
            writeSealed(good);
            QByteArray bytes = readBytes(filePath());
            bytes[20] = char(bytes[20] ^ 0x01);
            writeBytes(filePath(), bytes);
        } else if (fault == u"other key") {
            // The history key has to exist first; without it the store would report a missing key
            // and not a file sealed with another one.
            QVERIFY(test::sealed(m_key->crypto(), "makes the history key").ok());
            writeBytes(filePath(), test::sealed(QByteArray(32, 'k'), good).value());
        } else if (fault == u"no key") {
            writeSealed(good);
            m_key->keychain().remove(m_key->account());
        } else if (fault == u"not json") {
            writeSealed("{\"edits\": [");
        } else if (fault == u"no schema") {
            writeSealed(R"({"edits":[]})");
        } else {
            // The JSON stays well formed and has a schema, but the edit's tier is unknown. That
            // refuses the whole file; skipping the edit instead would lose it at the next save.
            writeSealed(good.replace("\"tier\":\"deterministic\"", "\"tier\":\"rule\""));
        }
        const QByteArray before = QFileInfo(filePath()).isFile() ? readBytes(filePath()) : QByteArray();

        auto store = loadedStore();
        QVERIFY(store->items().isEmpty());
        QVERIFY(store->loadFailure().has_value());
        QVERIFY2(store->loadFailure()->startsWith(failure), qPrintable(*store->loadFailure()));

        QSignalSpy finished(store.get(), &SmartEditStore::saveFinished);
        // The new edit is held in memory, and saving it ends with the opening failure, reported
        // once through saveFinished. Neither the file nor a backup is written, since that would
        // replace data that may still be recoverable.
        store->add(makeEdit(QStringLiteral("new")));
        settle(*store);
        QCOMPARE(names(store->items()), QStringList{"new"});
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<std::optional<QString>>(), store->document().openingFailure());
        if (QFileInfo(filePath()).isFile())
            QCOMPARE(readBytes(filePath()), before);
        QVERIFY(!QFile::exists(backupPath()));

        // A file read whole that cannot be opened is set aside untouched, and saving goes on in the same run (under a
        // key made for it when the keyring held none); one that could not be read at all is not offered.
        QCOMPARE(store->document().canSetAside(), fault != u"folder");
        if (fault == u"folder")
            return;
        // Setting aside puts the unopened bytes under the .unreadable name and writes the edits
        // held in memory to a new file, so “new” is saved without another change.
        QVERIFY(store->document().setAside().ok());
        settle(*store);
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(readBytes(filePath() + QStringLiteral(".unreadable")), before);
        QCOMPARE(names(loadedStore()->items()), QStringList{"new"});
    }

    void editsAddedWhilePausedFollowTheOpenedOnesOnRetry() {
        {
            auto store = loadedStore();
            store->add(makeEdit(QStringLiteral("first")));
            store->add(makeEdit(QStringLiteral("second")));
            settle(*store);
        }
        const QByteArray good = readBytes(filePath());
        QByteArray damaged = good;
        damaged[20] = char(damaged[20] ^ 0x01);
        writeBytes(filePath(), damaged);
        auto store = loadedStore();
        QVERIFY(store->loadFailure().has_value());
        store->add(makeEdit(QStringLiteral("added while paused")));
        settle(*store);
        QCOMPARE(readBytes(filePath()), damaged);

        writeBytes(filePath(), good);
        // The paused edit was added to an empty list and so had position 0. After the retry the
        // opened edits keep 0 and 1, it moves to 2, and the merged list is saved without a further
        // change.
        store->retryOpening();
        settle(*store);
        QCOMPARE(store->loadFailure(), std::nullopt);
        const QStringList everything{"first", "second", "added while paused"};
        QCOMPARE(names(store->items()), everything);
        QCOMPARE(store->items().last().position, 2); // renumbered after the opened ones
        QCOMPARE(names(loadedStore()->items()), everything);
    }

    // The schema has to be present, as the row without one shows, but an unfamiliar value does not
    // stop loading.
    void anyOtherSchemaLoads() {
        QByteArray plaintext = SmartEditStore::encodeEnvelope({makeEdit(QStringLiteral("kept"))});
        writeSealed(plaintext.replace("smartedit.v1", "smartedit.v9"));
        auto store = loadedStore();
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(names(store->items()), QStringList{"kept"});
    }

    void aFailedWriteIsRetriedByTheNextChange() {
        auto store = loadedStore();
        store->add(makeEdit(QStringLiteral("first")));
        settle(*store);
        const QByteArray saved = readBytes(filePath());

        QSignalSpy finished(store.get(), &SmartEditStore::saveFinished);
        {
            // Ten bytes above the saved size cannot hold a name of 4000 characters, so this write
            // fails. The limit has to end with the block, before the third edit is saved.
            test::FileSizeLimit limit(saved.size() + 10);
            store->add(makeEdit(QString(4000, u'x')));
            settle(*store);
        }
        QVERIFY(store->saveFailure().has_value());
        QCOMPARE(store->loadFailure(), std::nullopt);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<std::optional<QString>>(), store->saveFailure());
        // A write that breaks off must leave the earlier file complete, so new content cannot be
        // written straight over it.
        QCOMPARE(readBytes(filePath()), saved);

        store->add(makeEdit(QStringLiteral("third")));
        settle(*store);
        QCOMPARE(store->saveFailure(), std::nullopt);
        QCOMPARE(finished.last().first().value<std::optional<QString>>(), std::optional<QString>());
        // The large edit stayed in memory after its failed write, so the next save brings it to
        // disk along with the third; a save writes the full list, not the single change.
        QCOMPARE(names(loadedStore()->items()), names(store->items()));
        QCOMPARE(store->items().size(), 3);
    }

    void editsAddedWhileOpeningFollowTheOpenedOnes() {
        writeSealed(SmartEditStore::encodeEnvelope({makeEdit(QStringLiteral("stored"))}));
        auto store = std::make_unique<SmartEditStore>(m_key->crypto(), m_clock);
        store->load();
        // Added before the load has been waited for, so the store has to put this edit after the
        // opened one and save both. Writing it on its own would replace the stored edit on disk.
        store->add(makeEdit(QStringLiteral("new")));
        settle(*store);
        QCOMPARE(names(store->items()), (QStringList{"stored", "new"}));
        QCOMPARE(store->items().last().position, 1);
        QCOMPARE(names(loadedStore()->items()), (QStringList{"stored", "new"}));
    }
};

QTEST_GUILESS_MAIN(TestSmartEditStore)
#include "TestSmartEditStore.moc"
