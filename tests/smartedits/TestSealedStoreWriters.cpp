// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "support/HistoryKeyFixture.h"
#include "support/SmartEditFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/types.h>

using namespace vantrel;

namespace {

// Puts several writers on one sealed file, within this process and across two, and checks that one
// of them saves while the others are refused. The executable plays two roles: with the mode
// variable set, main runs the child, otherwise it runs the tests, which start it again through
// startChild. The child learns the key's whereabouts, folder and store kind from environment
// variables and answers in lines on standard output, which the parent reads. AnyStore hides which
// store is under test, so every test runs once per kind. The order of opening matters throughout:
// whoever opens first holds the lock.
const char* const childMode = "VANTREL_WRITERS_CHILD"; // "reader" or "holder"
const char* const childKind = "VANTREL_WRITERS_KIND";
const char* const childFolder = "VANTREL_WRITERS_FOLDER";
const char* const childService = "VANTREL_WRITERS_SERVICE";
const char* const childMachineStore = "VANTREL_WRITERS_MACHINE_STORE";

// Serves as test data, as the value handed to the child and as the switch in AnyStore, which takes
// whatever differs from history for smart edits.
const QString history = QStringLiteral("history");
const QString smartEdits = QStringLiteral("smart edits");

/// The history or the smart edits over one folder, named items in and out.
class AnyStore {
public:
    // Opens the store and blocks until the load is over, so the notice and the names can be
    // checked right after construction.
    AnyStore(const QString& kind, const HistoryCrypto& crypto, const QString& settingsPath,
             SealedDocument::Access access = SealedDocument::Access::write) {
        if (kind == history) {
            m_settings = std::make_unique<Settings>(settingsPath);
            m_history = std::make_unique<DictationHistoryStore>(crypto, *m_settings);
            m_history->load(access);
        } else {
            m_edits = std::make_unique<SmartEditStore>(crypto);
            m_edits->load(access);
        }
        settle();
    }

    // Exactly one of the two stores exists. The cast gives both branches the common base type,
    // which the conditional operator cannot work out from two sibling classes.
    SealedStore& store() const { return m_history ? static_cast<SealedStore&>(*m_history) : *m_edits; }
    QString filePath() const { return m_history ? m_history->filePath() : m_edits->filePath(); }

    // Returns without waiting for the save; call settle before looking at the disk or at
    // holdsUnsavedChanges.
    void add(const QString& name) {
        if (m_history) {
            DictationHistoryItem item;
            item.id = QUuid::createUuid();
            item.title = name;
            m_history->insert(item);
        } else {
            m_edits->add(test::lineDeletingEdit(name));
        }
    }

    /// Sorted, so the two stores' orders do not matter.
    QStringList names() const {
        QStringList names;
        if (m_history)
            for (const DictationHistoryItem& item : m_history->headers())
                names.append(item.title);
        else
            for (const SmartEdit& edit : m_edits->items())
                names.append(edit.name);
        names.sort();
        return names;
    }

    /// Until the file has opened and every save asked for has reported back.
    bool settle() const {
        // Runs the event loop while it waits, so that results of loads and saves can arrive. True
        // means only that nothing is pending, not that a save succeeded: a store refused the lock
        // settles as well and still holds its unsaved changes.
        return QTest::qWaitFor([this] { return !store().isLoading() && !store().isSaving(); }, 60000);
    }

private:
    // Declared before the history store built from it, so it is destroyed after that store.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DictationHistoryStore> m_history;
    std::unique_ptr<SmartEditStore> m_edits;
};

HistoryCrypto childCrypto() {
    // Names the same keychain service, machine store and folder as the parent's fixture, so both
    // processes work on the same sealed files with the same key.
    return HistoryCrypto(
        KeychainStore(qEnvironmentVariable(childService), MachineSecretStore(qEnvironmentVariable(childMachineStore))),
        qEnvironmentVariable(childFolder));
}

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Standard output is a pipe here and would be buffered. Without the flush the parent would
    // wait in vain for "holding", and a killed child would lose the line.
    std::fflush(stdout);
}

/**
 * The second process. A "reader" opens the store as the application does, prints what it found ("notice …",
 * "names …"), adds an item and prints whether that reached the disk ("wrote yes|no"). A "holder" opens it,
 * saves an item, prints "holding" and waits to be killed.
 */
int runChild() {
    const QString folder = qEnvironmentVariable(childFolder);
    // Uses its own settings file, so the child competes with the parent for the sealed file and
    // not for the settings.
    AnyStore store(qEnvironmentVariable(childKind), childCrypto(), QDir(folder).filePath(QStringLiteral("child.conf")));
    if (qEnvironmentVariable(childMode) == QStringLiteral("holder")) {
        store.add(QStringLiteral("held"));
        store.settle();
        // Reports "holding" only once the item is on disk; the parent compares the line exactly,
        // so "not saved" fails its test at once.
        print(store.store().holdsUnsavedChanges() ? QStringLiteral("not saved") : QStringLiteral("holding"));
        // Staying in the event loop keeps the store, and with it the lock, alive until the kill.
        return QCoreApplication::exec();
    }
    print(QStringLiteral("notice ") + store.store().readOnlyNotice().value_or(QStringLiteral("none")));
    print(QStringLiteral("names ") + store.names().join(u','));
    // The outer optional is empty until the signal has come; the inner one is empty on success and
    // holds the message on failure. A refused save thus ends as a set outer value around a text,
    // which prints "wrote no".
    std::optional<std::optional<QString>> finished;
    // Connected before the add, so that even a save that is refused at once is noticed.
    QObject::connect(&store.store(), &SealedStore::saveFinished, &store.store(),
                     [&finished](const std::optional<QString>& failure) { finished = failure; });
    store.add(QStringLiteral("child"));
    if (!QTest::qWaitFor([&finished] { return finished.has_value(); }, 60000))
        return 1;
    print(QStringLiteral("wrote ") + (finished->has_value() ? QStringLiteral("no") : QStringLiteral("yes")));
    return 0;
}

/// A temporary file as a save of `path` makes it, and as one in flight or killed leaves it.
QString saveTemporaryOf(const QString& path) {
    // A dot and six characters after the store's own file name are all that mark it as a leftover,
    // since the content is no sealed document.
    const QString temporary = path + QStringLiteral(".Ab12Cd");
    QFile file(temporary);
    if (file.open(QIODevice::WriteOnly))
        file.write("half a save");
    return temporary;
}

} // namespace

/**
 * One writer per sealed store across processes: a second process opens the store read-only while the first
 * saves, says so, and removes nothing; leftovers of a killed save go only under the lock; a killed holder's
 * lock goes with it. The second processes are this executable started again.
 */
class TestSealedStoreWriters : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;

    QString settingsPath(const QString& name) const { return m_key->path(name + QStringLiteral(".conf")); }

    void startChild(QProcess& child, const QString& mode, const QString& kind) const {
        // Starts from the full environment, so the child still finds its libraries and whatever
        // else the parent was started with.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childMode), mode);
        environment.insert(QString::fromLatin1(childKind), kind);
        environment.insert(QString::fromLatin1(childFolder), m_key->folder());
        environment.insert(QString::fromLatin1(childService), m_key->keychain().service());
        environment.insert(QString::fromLatin1(childMachineStore), m_key->machine().root());
        child.setProcessEnvironment(environment);
        // Warnings of the child go to the test's own error output, leaving standard output to the
        // lines the parent counts and compares.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
    }

    static void addStoreRows() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("history") << history;
        QTest::newRow("smart edits") << smartEdits;
    }

private Q_SLOTS:
    // Qt Test calls this before every data row, so no row sees files or locks of the one before.
    void init() { m_key = std::make_unique<test::HistoryKeyFixture>(); }
    // The stores are locals of the test function and are gone by now, so the fixture outlives
    // them.
    void cleanup() { m_key.reset(); }

    void aSecondProcessOpensReadOnlyWhileTheFirstSaves_data() { addStoreRows(); }
    void aSecondProcessOpensReadOnlyWhileTheFirstSaves() {
        QFETCH(QString, kind);
        AnyStore first(kind, m_key->crypto(), settingsPath(QStringLiteral("first")));
        first.add(QStringLiteral("first"));
        QVERIFY(first.settle());
        QCOMPARE(first.store().readOnlyNotice(), std::nullopt);
        // What a save of the first one has in flight when the second one opens.
        const QString inFlight = saveTemporaryOf(first.filePath());

        // The lock belongs to an open file, not a process: a second store in this one is refused it too.
        {
            AnyStore again(kind, m_key->crypto(), settingsPath(QStringLiteral("again")));
            QVERIFY(again.store().readOnlyNotice());
            QCOMPARE(again.names(), QStringList{"first"});
        }

        QProcess second;
        startChild(second, QStringLiteral("reader"), kind);
        QVERIFY(second.waitForStarted());
        QStringList saved{QStringLiteral("first")};
        // Goes on until the child exits, for at most 200 items. The short waits run the event
        // loop, which carries the saves and also notices the end of the child.
        for (int i = 0; second.state() != QProcess::NotRunning && i < 200; ++i) { // the first goes on saving
            saved.append(QStringLiteral("more %1").arg(i, 3, 10, QLatin1Char('0')));
            first.add(saved.last());
            QTest::qWait(10);
        }
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(second.exitCode(), 0);
        const QStringList said = QString::fromUtf8(second.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(said.size(), 3);
        QVERIFY2(said.at(0).contains(QStringLiteral("open in another Vantrel window; saving here is paused")),
                 qPrintable(said.at(0)));
        // How many saves had landed when the child read the file is open, so only the start is
        // fixed: "names first" and "names first,more 000" both pass.
        QVERIFY2(said.at(1).startsWith(QStringLiteral("names first")), qPrintable(said.at(1)));
        QCOMPARE(said.at(2), QStringLiteral("wrote no"));

        QVERIFY(first.settle());
        QVERIFY(QFile::exists(inFlight));
        QVERIFY(!first.store().holdsUnsavedChanges());
        saved.sort();
        QCOMPARE(first.names(), saved);
        // Every save of the first landed whole, and nothing of the second's.
        QCOMPARE(AnyStore(kind, m_key->crypto(), settingsPath(QStringLiteral("reader")), SealedDocument::Access::read)
                     .names(),
                 saved);
    }

    void aLeftoverGoesOnlyUnderTheLock_data() { addStoreRows(); }
    void aLeftoverGoesOnlyUnderTheLock() {
        QFETCH(QString, kind);
        {
            // The inner scope closes this store and frees the lock before the holder opens.
            AnyStore seed(kind, m_key->crypto(), settingsPath(QStringLiteral("seed")));
            seed.add(QStringLiteral("kept"));
            QVERIFY(seed.settle());
        }
        // Kept by pointer so that the test can close it at a chosen moment, further down.
        auto holder = std::make_unique<AnyStore>(kind, m_key->crypto(), settingsPath(QStringLiteral("holder")));
        const QString leftover = saveTemporaryOf(holder->filePath());
        // The exact bytes on disk, compared again after the refused add and retry. A failed open
        // gives an empty array, which the next check catches.
        const QByteArray sealed = [&] {
            QFile file(holder->filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!sealed.isEmpty());

        AnyStore waiting(kind, m_key->crypto(), settingsPath(QStringLiteral("waiting")));
        QVERIFY(waiting.store().readOnlyNotice());
        QCOMPARE(waiting.names(), QStringList{"kept"});
        waiting.add(QStringLiteral("waited"));
        // Succeeds although nothing was written: the refused item stays in memory as an unsaved
        // change.
        QVERIFY(waiting.settle());
        waiting.store().retryOpening(); // Retry while the other still holds it: nothing changes
        QVERIFY(waiting.settle());
        QVERIFY(waiting.store().readOnlyNotice());
        QVERIFY(waiting.store().holdsUnsavedChanges());
        QVERIFY(QFile::exists(leftover));
        QFile file(holder->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), sealed);

        holder.reset(); // the other window closes
        // With the lock free, this one call has to take it, remove the leftover and write the item
        // kept in memory, since "waited" is not added again.
        waiting.store().retryOpening();
        QVERIFY(waiting.settle());
        QCOMPARE(waiting.store().readOnlyNotice(), std::nullopt);
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(!waiting.store().holdsUnsavedChanges());
        QCOMPARE(waiting.names(), (QStringList{"kept", "waited"}));
        QCOMPARE(AnyStore(kind, m_key->crypto(), settingsPath(QStringLiteral("reader")), SealedDocument::Access::read)
                     .names(),
                 (QStringList{"kept", "waited"}));
    }

    void aKilledHoldersLockIsReleased_data() { addStoreRows(); }
    void aKilledHoldersLockIsReleased() {
        QFETCH(QString, kind);
        QProcess holder;
        startChild(holder, QStringLiteral("holder"), kind);
        QVERIFY(holder.waitForStarted());
        // Also stops when the child has exited, so a child that fails early is reported by the
        // next comparison and not after a full minute.
        QVERIFY(QTest::qWaitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("holding"));
        // Built from the key's folder because no store is open in this process yet; it has to
        // match the path the child's store uses.
        const QString filePath =
            HistoryCrypto(m_key->keychain(), m_key->folder())
                .filePath(kind == history ? HistoryCrypto::historyFileName : HistoryCrypto::smartEditsFileName);
        const QString leftover = saveTemporaryOf(filePath);
        {
            AnyStore refused(kind, m_key->crypto(), settingsPath(QStringLiteral("refused")));
            QVERIFY(refused.store().readOnlyNotice());
            QVERIFY(QFile::exists(leftover));
        }

        ::kill(pid_t(holder.processId()), SIGKILL);
        // SIGKILL runs no destructors, so only the system can release the lock. Waiting for the
        // end makes sure that it has done so before the next store opens.
        QVERIFY(holder.waitForFinished(30000));
        AnyStore next(kind, m_key->crypto(), settingsPath(QStringLiteral("next")));
        QCOMPARE(next.store().readOnlyNotice(), std::nullopt);
        QVERIFY(!QFile::exists(leftover));
        // The child reported "holding" after its save, so the item must have outlived the kill.
        QCOMPARE(next.names(), QStringList{"held"});
        // Saving once more shows that the new store really is the writer and did not merely open
        // without a notice.
        next.add(QStringLiteral("after"));
        QVERIFY(next.settle());
        QVERIFY(!next.store().holdsUnsavedChanges());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Decided before Qt Test sees the arguments, so a child never runs the tests and cannot start
    // further children.
    if (qEnvironmentVariableIsSet(childMode))
        return runChild();
    TestSealedStoreWriters test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSealedStoreWriters.moc"
