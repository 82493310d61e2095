// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"
#include "support/LoopbackServer.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <httplib.h>

using namespace vantrel;
using test::LoopbackServer;
using test::QwenFixtureModel;
using test::ZipFixture;

namespace {

// Serves as the folder under the models root, the top entry of the zip and both variable parts of
// the archive URL. All three have to agree, or a served archive would unpack where the loader
// doesn't look.
const QString folder = QStringLiteral("qwen3-4b-instruct-2507-4bit");
const QString hubFileName = QStringLiteral("Qwen3-4B-Instruct-2507-Q4_K_M.gguf");
// spec() doesn't set a revision, so the loader asks for the one in the default settings. The route
// in serveHub matches only while that default equals this value.
const QString revision = QStringLiteral("a06e946bb6b655725eafa393f4a9745d460374c9");

// toHex() gives lower-case digits, the form in which spec() stores its digests.
QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A pressure source the test sets by hand.
class ManualPressure : public MemoryPressureSource {
public:
    // Shares the level with the fixture instead of copying it, so a store in the middle of a test
    // reaches the source the loader already owns.
    explicit ManualPressure(std::shared_ptr<std::atomic<MemoryPressureLevel>> level) : m_level(std::move(level)) {}
    MemoryPressureLevel read() override { return m_level->load(); }

private:
    // Atomic because the test may store a level while the loader reads it from another thread.
    // Shared ownership keeps it alive for whichever side lasts longer.
    std::shared_ptr<std::atomic<MemoryPressureLevel>> m_level;
};

// Collects what one load reports. The result stays empty until the done callback has run, so tests
// poll has_value() before they read it. Only the report texts are kept; the fractions are dropped.
struct Loaded {
    std::optional<Result<LocalModelLoader::Weights>> result;
    QStringList reports;
};

} // namespace

// Runs LocalModelLoader against a tiny model and two loopback servers that stand in for its
// download sources. init() gives each test a fresh folder, settings and servers. A test then
// registers its routes, calls start(), builds a loader and passes it a spec; start() comes before
// spec(), which writes the servers' origins into the settings. Loads finish through callbacks, so
// the tests wait with QTRY_VERIFY, and the request counters show which source was used.
class TestLocalModelLoader : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Written once in initTestCase. spec() takes its digest and size from these bytes, so a hub
    // body that differs from them fails verification.
    QByteArray m_gguf;
    // Holds both the model folder and settings.ini, so a new directory starts a test with no model
    // and no stored settings.
    std::unique_ptr<QTemporaryDir> m_models;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<LoopbackServer> m_host;
    std::unique_ptr<LoopbackServer> m_hub;
    // Atomic because httplib runs the handlers on its own threads while the test thread resets and
    // reads the counts.
    std::atomic_int m_hostRequests{0};
    std::atomic_int m_hubRequests{0};
    std::shared_ptr<std::atomic<MemoryPressureLevel>> m_pressure;

    // The memory hook is passed on as given, empty by default. Only the tests that hold a load
    // back or set the free memory supply one.
    std::unique_ptr<LocalModelLoader> makeLoader(std::function<std::optional<quint64>()> availableMemory = {}) {
        LocalModelLoader::Options options;
        // Captures the shared pointer and not the fixture, so each source made here reads the same
        // atomic the tests store into.
        options.pressureSource = [level = m_pressure] { return std::make_unique<ManualPressure>(level); };
        // A short interval lets the guard test see a level change well within the five seconds
        // that QTRY_COMPARE waits by default.
        options.pressureIntervalMs = 5;
        options.availableMemory = std::move(availableMemory);
        return std::make_unique<LocalModelLoader>(m_models->path(), options);
    }

    QString modelOnDisk() const { return m_models->filePath(folder + QStringLiteral("/model.gguf")); }

    // The model as installed: the loopback hub plays the model hub; the download host only when `archive` is set.
    LocalModelSpec spec(std::optional<QString> archiveDigest = std::nullopt) {
        // Every call writes the settings again and builds the spec from them, so a key a test sets
        // beforehand takes effect unless it is one of those written here.
        m_settings->setValue(SettingsKeys::downloadHost, m_host->origin());
        m_settings->setValue(SettingsKeys::localModelHubEndpoint, m_hub->origin());
        m_settings->setValue(SettingsKeys::localModelFileSha256, sha256(m_gguf));
        m_settings->setValue(SettingsKeys::localModelFileSize, QString::number(m_gguf.size()));
        // The digest decides whether the archive on the download host is a source. Without one the
        // key is removed, so a digest from an earlier call in the same test can't linger.
        if (archiveDigest)
            m_settings->setValue(SettingsKeys::localModelArchiveSha256, *archiveDigest);
        else
            m_settings->remove(SettingsKeys::localModelArchiveSha256);
        return LocalModelSpec::qwen3Instruct4B(*m_settings);
    }

    void serveHub(const QByteArray& body) {
        const std::string path = QStringLiteral("/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/%1/%2")
                                     .arg(revision, hubFileName)
                                     .toStdString();
        // The body is copied into the handler, because requests are answered on a server thread
        // and the caller's array may be a local. The count rises before the answer is sent, so a
        // transfer that fails later is still counted.
        m_hub->server().Get(path, [this, body](const httplib::Request&, httplib::Response& response) {
            ++m_hubRequests;
            response.set_content(body.toStdString(), "application/octet-stream");
        });
    }

    QByteArray archive() {
        return ZipFixture::bytes({{folder + QStringLiteral("/"), {}, ZipFixture::Entry::Kind::folder},
                                  {folder + QStringLiteral("/model.gguf"), m_gguf, ZipFixture::Entry::Kind::file}});
    }

    void serveHost(const QByteArray& body, int status = 200) {
        // A single arg() fills every %1, so the folder name appears both as a path segment and as
        // the name of the zip.
        const std::string path = QStringLiteral("/models/%1/v1/%1.zip").arg(folder).toStdString();
        m_host->server().Get(path, [this, body, status](const httplib::Request&, httplib::Response& response) {
            ++m_hostRequests;
            response.status = status;
            response.set_content(body.toStdString(), "application/zip");
        });
    }

    // Both servers start even if a test registers a route on one only, since spec() writes both
    // origins.
    void start() {
        QVERIFY(m_host->start());
        QVERIFY(m_hub->start());
    }

    // Both callbacks keep a reference to `into`, so it has to stay alive until the result arrives.
    // The default token is one nobody cancels.
    void load(LocalModelLoader& loader, const LocalModelSpec& spec, Loaded& into, const CancelToken& token = {}) {
        loader.load(
            spec, [&into](std::optional<double>, const QString& text) { into.reports.append(text); }, token,
            [&into](Result<LocalModelLoader::Weights> result) { into.result = std::move(result); });
    }

    void putOnDisk(const QByteArray& bytes) {
        QDir().mkpath(m_models->filePath(folder));
        // WriteOnly truncates, so a second call replaces the earlier bytes completely.
        // aFailedLoadCachesNothing relies on this to swap a broken file for a sound one.
        QFile file(m_models->filePath(folder + QStringLiteral("/model.gguf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    // Builds the model once for the whole run and keeps its bytes in memory, so tests can serve
    // it, pack it or write it to disk without building it again.
    void initTestCase() {
        const QString path = m_fixtures.filePath(QStringLiteral("tiny.gguf"));
        QVERIFY(QwenFixtureModel::write(path, QwenFixtureModel::tiny()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_gguf = file.readAll();
    }

    void init() {
        m_models = std::make_unique<QTemporaryDir>();
        // The settings file lies inside m_models, so that directory has to be created first.
        m_settings = std::make_unique<Settings>(m_models->filePath(QStringLiteral("settings.ini")));
        m_host = std::make_unique<LoopbackServer>();
        m_hub = std::make_unique<LoopbackServer>();
        m_hostRequests = 0;
        m_hubRequests = 0;
        // makeLoader copies this pointer, so it has to be in place before a test builds its
        // loader.
        m_pressure = std::make_shared<std::atomic<MemoryPressureLevel>>(MemoryPressureLevel::normal);
    }

    // The rows pin down what counts as complete: a name ending in lower-case .gguf directly in the
    // folder. A subfolder doesn't count, nor does a partial file, whose name ends in .part-1.
    void folderCompleteness_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("complete");
        QTest::newRow("a GGUF file") << QStringList{QStringLiteral("model.gguf")} << true;
        QTest::newRow("beside other files")
            << QStringList{QStringLiteral("README.md"), QStringLiteral("m.gguf")} << true;
        QTest::newRow("upper-case suffix") << QStringList{QStringLiteral("model.GGUF")} << false;
        QTest::newRow("only in a subfolder") << QStringList{QStringLiteral("sub/model.gguf")} << false;
        QTest::newRow("a partial download") << QStringList{QStringLiteral(".model.gguf.part-1")} << false;
        QTest::newRow("empty") << QStringList{} << false;
    }

    void folderCompleteness() {
        QFETCH(QStringList, files);
        QFETCH(bool, complete);
        const QString root = m_models->filePath(folder);
        QDir().mkpath(root);
        for (const QString& name : files) {
            // Creates the parent for names such as sub/model.gguf. For a plain name the parent is
            // the root, which exists already, and mkpath accepts that.
            QDir().mkpath(QFileInfo(QDir(root).filePath(name)).path());
            // The files are created empty, so the answer can depend only on their names and
            // places, not on their content.
            QFile file(QDir(root).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(LocalModelLoader::isModelFolderComplete(root), complete);
    }

    // Both servers could deliver the model and the archive digest is set, so a count of zero shows
    // that the copy on disk was preferred and not merely that no download was possible.
    void aCompleteFolderLoadsWithoutNetwork() {
        serveHost(archive());
        serveHub(m_gguf);
        start();
        putOnDisk(m_gguf);
        auto loader = makeLoader();
        Loaded loaded;
        load(*loader, spec(sha256(archive())), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.result.has_value(), 30'000);
        QVERIFY(*loaded.result);
        QVERIFY(loaded.reports.isEmpty());
        QCOMPARE(m_hostRequests.load() + m_hubRequests.load(), 0);
        QVERIFY(loader->isLoaded());
    }

    // The hub offers a sound file, yet with an archive digest set the host's failure is final. The
    // counts of 1 and 0 show neither a retry nor a fallback.
    void aFailedDownloadHostIsNotFollowedByTheHub() {
        serveHost("missing", 404);
        serveHub(m_gguf);
        start();
        auto loader = makeLoader();
        Loaded loaded;
        load(*loader, spec(sha256(archive())), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.result.has_value(), 30'000);
        QVERIFY(!*loaded.result);
        QCOMPARE(loaded.result->error().message, QStringLiteral("The model server returned HTTP 404."));
        QCOMPARE(m_hostRequests.load(), 1);
        QCOMPARE(m_hubRequests.load(), 0);
        QVERIFY(!loader->isLoaded());
    }

    void twoLoadsShareOneDownloadAndOneModel() {
        serveHub(m_gguf);
        start();
        auto loader = makeLoader();
        Loaded first;
        Loaded second;
        load(*loader, spec(), first);
        // Called before the event loop runs again, so the second load finds the first still in
        // progress and has to join it.
        load(*loader, spec(), second);
        QTRY_VERIFY_WITH_TIMEOUT(first.result.has_value() && second.result.has_value(), 60'000);
        QVERIFY(*first.result && *second.result);
        // Compares addresses: both callers must hold the same model object, not two equal copies.
        QCOMPARE(first.result->value().get(), second.result->value().get());
        QCOMPARE(m_hubRequests.load(), 1);
        QCOMPARE(first.reports.front(), QStringLiteral("Downloading language model\u2026 0%"));
        QVERIFY(first.reports.contains(QStringLiteral("Verifying\u2026")));
        // The later caller joined after the first report and sees the rest.
        QCOMPARE(first.reports.mid(first.reports.size() - second.reports.size()), second.reports);
        // Held now: the next load answers with the same model and reads nothing.
        Loaded third;
        load(*loader, spec(), third);
        QTRY_VERIFY(third.result.has_value());
        QCOMPARE(third.result->value().get(), first.result->value().get());
        QVERIFY(third.reports.isEmpty());
    }

    void theArchiveFetchIsSharedWithAConcurrentLoad() {
        // One zip supplies both the served body and the digest, so the test doesn't depend on two
        // archives built in turn being identical byte for byte.
        const QByteArray zip = archive();
        serveHost(zip);
        start();
        auto loader = makeLoader();
        const LocalModelSpec model = spec(sha256(zip));
        std::optional<Result<QString>> fetched;
        loader->fetchModel(model, {}, {}, [&](Result<QString> result) { fetched = std::move(result); });
        Loaded loaded;
        load(*loader, model, loaded);
        QTRY_VERIFY_WITH_TIMEOUT(fetched.has_value() && loaded.result.has_value(), 60'000);
        QVERIFY(*fetched && *loaded.result);
        // The fetch answers with the model's folder, not with the path of the .gguf file inside
        // it.
        QCOMPARE(fetched->value(), m_models->filePath(folder));
        QCOMPARE(m_hostRequests.load(), 1);
    }

    void aFailedLoadCachesNothing() {
        serveHub(m_gguf);
        start();
        // The name alone makes the folder complete, so the loader tries this file although the hub
        // could deliver a sound one. The failure therefore comes from loading, not from a
        // download.
        putOnDisk("not a model");
        auto loader = makeLoader();
        Loaded broken;
        load(*loader, spec(), broken);
        QTRY_VERIFY_WITH_TIMEOUT(broken.result.has_value(), 30'000);
        QVERIFY(!*broken.result);
        QVERIFY(!loader->isLoaded());
        // The failure is remembered as the reason the model is unavailable. The successful load by
        // the same loader further down has to clear it again.
        QCOMPARE(loader->systemModelAvailability(spec()).reason,
                 std::optional(SystemLanguageModel::UnavailableReason::failedToLoad));
        // A sound copy loads afterwards.
        putOnDisk(m_gguf);
        Loaded sound;
        load(*loader, spec(), sound);
        QTRY_VERIFY_WITH_TIMEOUT(sound.result.has_value(), 30'000);
        QVERIFY(*sound.result);
        QVERIFY(!loader->systemModelAvailability(spec()).reason);
    }

    void aHubFileFailingItsDigestIsNotKept() {
        QByteArray tampered = m_gguf;
        // Flips the lowest bit of the last byte, for example 0x41 to 0x40. The size stays right,
        // so only the digest can reveal the change. The write detaches the copy and leaves m_gguf
        // as it was.
        tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
        serveHub(tampered);
        start();
        auto loader = makeLoader();
        Loaded loaded;
        load(*loader, spec(), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.result.has_value(), 30'000);
        QCOMPARE(loaded.result->error().message,
                 QStringLiteral("The downloaded language model failed its checksum, so it wasn't used. Retry; if it "
                                "fails again, the configured download or digest is wrong."));
        QVERIFY(!loader->isModelOnDisk(spec()));
        QVERIFY(!loader->isLoaded());
    }

    void withoutAnySourceTheFetchSaysSo() {
        start();
        auto loader = makeLoader();
        // Has to come before spec(), which reads the settings and doesn't write this key itself.
        m_settings->setValue(SettingsKeys::localModelHubRevision, QString());
        std::optional<Result<QString>> fetched;
        // spec() gets no archive digest here, so the download host isn't a source either.
        loader->fetchModel(spec(), {}, {}, [&](Result<QString> result) { fetched = std::move(result); });
        QTRY_VERIFY(fetched.has_value());
        QCOMPARE(fetched->error().message, QStringLiteral("No download source is configured for the local model."));
    }

    void aCancelledWaiterLeavesTheOthersTheirModel() {
        serveHub(m_gguf);
        start();
        auto loader = makeLoader();
        Task leaving = Task::start();
        Loaded cancelled;
        Loaded staying;
        // The caller that leaves is the one that began the work, which is the harder case: its
        // cancellation must not stop the download the second caller joined.
        load(*loader, spec(), cancelled, leaving.token());
        load(*loader, spec(), staying);
        leaving.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.result.has_value() && staying.result.has_value(), 60'000);
        QVERIFY(cancelled.result->error().isCancellation());
        QVERIFY(*staying.result);
    }

    void aLoadAfterACancelledOneGetsItsModel() {
        start();
        putOnDisk(m_gguf);
        // The memory reading holds the first load on the pool until the test lets it go.
        auto release = std::make_shared<std::atomic_bool>(false);
        // Sleeps in steps of 1 ms until released and then gives no reading, which lets the load go
        // on. The flag is shared so that the loader's copy of the hook stays valid.
        auto loader = makeLoader([release]() -> std::optional<quint64> {
            while (!release->load())
                QThread::msleep(1);
            return std::nullopt;
        });
        Task stopped = Task::start();
        Loaded cancelled;
        load(*loader, spec(), cancelled, stopped.token());
        stopped.cancel();
        // The hook is still blocking at this point, so the cancelled caller gets its answer
        // without waiting for the work on the pool to end.
        QTRY_VERIFY(cancelled.result.has_value());
        QVERIFY(cancelled.result->error().isCancellation());
        // The next Enhance comes while the cancelled load is still winding down.
        Loaded next;
        // Has to come before the release. Afterwards the cancelled load could already have ended,
        // and the overlap under test would be gone.
        load(*loader, spec(), next);
        release->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(next.result.has_value(), 30'000);
        QVERIFY2(*next.result, qPrintable(next.result->ok() ? QString() : next.result->error().message));
        QVERIFY(loader->isLoaded());
    }

    void aModelThatDoesNotFitInFreeMemoryIsNotLoaded() {
        start();
        putOnDisk(m_gguf);
        // Works out the need from the file before anything is loaded, which gives the test the
        // exact limit to set.
        const Result<LlamaModel::MemoryNeed> need = LlamaModel::memoryNeed(modelOnDisk(), spec().contextTokens);
        QVERIFY(need);
        QCOMPARE(need.value().weightBytes, quint64(m_gguf.size()));
        const quint64 total = need.value().weightBytes + need.value().cacheBytes;
        // One byte short of weights plus cache must be refused, while the exact total further down
        // must be enough. Together the two loads fix the comparison at its boundary.
        auto available = std::make_shared<std::atomic<quint64>>(total - 1);
        auto loader = makeLoader([available]() -> std::optional<quint64> { return available->load(); });

        Loaded refused;
        load(*loader, spec(), refused);
        QTRY_VERIFY_WITH_TIMEOUT(refused.result.has_value(), 30'000);
        QVERIFY(!*refused.result);
        QCOMPARE(refused.result->error().message,
                 LocalModelLoader::notEnoughMemoryError(need.value().weightBytes, need.value().cacheBytes, total - 1)
                     .message);
        QVERIFY(!loader->isLoaded());
        // Memory can come free again: the model is not marked as one that failed to load.
        QVERIFY(!loader->systemModelAvailability(spec()).reason);

        available->store(total);
        Loaded fits;
        load(*loader, spec(), fits);
        QTRY_VERIFY_WITH_TIMEOUT(fits.result.has_value(), 30'000);
        QVERIFY(*fits.result);
        // The header's figure is the cache the loaded model reports.
        QCOMPARE(need.value().cacheBytes, fits.result->value()->kvCacheBytes(spec().contextTokens));
    }

    void theRealModelsFiguresAreInTheRefusal() {
        // Units are powers of 1000: 2,800,000,000 + 4,831,838,208 = 7,631,838,208 bytes, shown as
        // 7.6 GB. In powers of 1024 the context would read 4.5 instead of 4.8.
        QCOMPARE(LocalModelLoader::notEnoughMemoryError(2'800'000'000ull, 4'831'838'208ull, 3'100'000'000ull).message,
                 QStringLiteral("The local model needs about 7.6 GB of memory (2.8 GB for its weights, 4.8 GB for its "
                                "context), but only 3.1 GB is free. Close other applications and try again."));
    }

    void theSystemModelSeesTheDownload() {
        serveHub(m_gguf);
        start();
        auto loader = makeLoader();
        using Reason = SystemLanguageModel::UnavailableReason;
        QCOMPARE(loader->systemModelAvailability(spec()).reason, std::optional(Reason::notDownloaded));
        std::optional<Result<QString>> fetched;
        loader->fetchModel(spec(), {}, {}, [&](Result<QString> result) { fetched = std::move(result); });
        // Asked before the event loop runs, so fetchModel has to record the running download
        // before it returns.
        QCOMPARE(loader->systemModelAvailability(spec()).reason, std::optional(Reason::downloading));
        QTRY_VERIFY_WITH_TIMEOUT(fetched.has_value(), 30'000);
        // A finished download is enough to clear the reason; no load has been asked for.
        QVERIFY(!loader->systemModelAvailability(spec()).reason);
    }

    void theGuardFreesOnWarningAndUnloadsWhenCritical() {
        start();
        putOnDisk(m_gguf);
        auto loader = makeLoader();
        Loaded loaded;
        load(*loader, spec(), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.result.has_value(), 30'000);
        // The test keeps its own hold on the model, so it can still use it once the loader has let
        // go.
        const LocalModelLoader::Weights model = loaded.result->value();
        auto context = model->takeContext(64, 1);
        // A returned context is kept as idle instead of being freed, which gives the warning level
        // something to free.
        model->returnContext(std::move(context.value()));

        QCOMPARE(model->idleContexts(), 1);
        // A warning drops the idle contexts but leaves the model loaded. Only the critical level
        // makes the loader give up the model itself.
        m_pressure->store(MemoryPressureLevel::warning);
        QTRY_COMPARE(model->idleContexts(), 0);
        QVERIFY(loader->isLoaded());
        m_pressure->store(MemoryPressureLevel::critical);
        QTRY_VERIFY(!loader->isLoaded());
        // The holder keeps its model after the unload.
        QVERIFY(!model->tokenize("still usable").empty());
    }
};

// Sets up a QCoreApplication without a GUI. QTRY_VERIFY runs its events while it waits, so the
// loader's callbacks can arrive.
QTEST_GUILESS_MAIN(TestLocalModelLoader)
#include "TestLocalModelLoader.moc"
