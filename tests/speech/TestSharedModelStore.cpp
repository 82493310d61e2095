// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/R2ModelFetcher.h"
#include "platform/ParakeetModel.h"
#include "speech/ModelCopyCheck.h"
#include "speech/ParakeetProvider.h"
#include "speech/SharedModelStore.h"
#include "speech/SpeechModelSpec.h"
#include "speech/VerifiedCopyMemory.h"
#include "support/LoopbackServer.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::LoopbackServer;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::ZipFixture;

namespace {

// Runs SharedModelStore against a loopback HTTP server and throwaway folders, then checks which
// copy gets loaded, which URLs were asked for, what is left on disk and with which permissions.
// init() gives a test fresh settings, a fresh folder and a server that is not yet started; place()
// puts copies on disk, serve() registers the answers and points the settings at the server, and
// load() waits for the asynchronous result. Settings that serve() writes have to be overridden
// after it and before load(). The request list is filled by the server's handlers and read by the
// test, so both go through a mutex.
const QString folderName = QStringLiteral("parakeet-tdt-0.6b-v3");
const QString fileName = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
// Serves both as the route registered on the loopback server and as the entry expected in the
// request list, so a change to the path the store builds makes the comparisons fail.
const QString archivePath = QStringLiteral("/models/parakeet-tdt-0.6b-v3/v1/parakeet-tdt-0.6b-v3.zip");
// Forty hex digits, the shape of a full commit hash. init() writes it into the settings and
// hubPath is built from it, so the route and the configured revision agree.
const QString revision = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
// Expected when the revision setting is removed. It has to equal the built-in default, because the
// fresh-install test routes the model under this revision alone.
const QString pinnedRevision = QStringLiteral("35156454d1a39de06863303dd209fd2bed6ee079");

// The commit is the one variable part. The file name at the end is spelled out again, so it has to
// be changed together with fileName.
QString hubPathAt(const QString& commit) {
    return QStringLiteral("/ggml-org/parakeet-GGUF/resolve/%1/ggml-parakeet-tdt-0.6b-v3-q8_0.bin").arg(commit);
}
// Defined below `revision` on purpose: globals of one source file are initialised from top to
// bottom, so the string it is built from already exists.
const QString hubPath = hubPathAt(revision);

// Gives 64 lowercase hex digits, the form in which the tests store digests in the settings and
// look for them in messages.
QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// An ok result yields empty bytes and its error() is not touched, so this can be handed to
// QVERIFY2 without first asking how the load ended.
template <class T>
QByteArray failureText(const Result<T>& result) {
    return result.ok() ? QByteArray()
                       : (result.error().message + QStringLiteral(" / ") + result.error().detail).toUtf8();
}

// A file that cannot be opened reads as empty. Comparing that with the model still fails, because
// initTestCase() insists that the model has bytes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first; if that fails, opening the file fails too and the result is
// false. An existing file is overwritten in place, and a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// chmod sets exactly these bits, whatever the umask is, which is why the tests use it after
// creating a file or folder.
bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// Looks at the path itself, not at a link's target. The mask drops the file type and keeps the
// permission and special bits; a failed lookup gives 0, which matches none of the modes the tests
// expect.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// What a copy on disk looks like before a load.
enum class Copy { none, good, otherOwner, writableByOthers, writableByGroup, otherBytes, truncated, unloadable };

// How the two remote sources answer.
enum class Answer { model, notFound, otherBytes };

// What one load produced: the reports in order of arrival, and a result that stays empty until the
// completion callback has run.
struct Outcome {
    std::optional<Result<std::shared_ptr<const ParakeetModel>>> result;
    QList<std::pair<std::optional<double>, QString>> reports;
};

} // namespace

// Lets the enums travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Copy)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(std::optional<double>)

class TestSharedModelStore : public QObject {
    Q_OBJECT

private:
    QByteArray m_model;   // a tiny model in the engine's format
    QByteArray m_garbage; // same size, not a model
    // Below the test's own folder. init() writes the path into the settings but does not create
    // it, so a test can decide what is there before the store looks.
    QString m_sharedRoot;
    // Asked of the store once and the same for the whole run, so it is deleted before and after a
    // test to keep a copy from leaking into the next.
    QString m_perUserFolder;
    std::unique_ptr<Settings> m_settings;
    // Created for each test but not started: routes are registered first, then start() is called
    // and the origin is copied into the settings.
    std::unique_ptr<LoopbackServer> m_server;
    std::mutex m_requestsMutex;
    QStringList m_requests; // guarded by m_requestsMutex

    // Called from the HTTP handlers, which run on the server's threads rather than on the test's.
    void record(const std::string& path) {
        std::lock_guard lock(m_requestsMutex);
        m_requests << QString::fromStdString(path);
    }

    // Returns a copy made under the lock, so the caller can compare it while the server is still
    // running.
    QStringList requests() {
        std::lock_guard lock(m_requestsMutex);
        return m_requests;
    }

    // Builds the archive with a folder entry followed by the file inside it, matching the layout
    // that modelFileIn() expects after unpacking.
    QByteArray archiveOf(const QByteArray& weights) const {
        using Kind = ZipFixture::Entry::Kind;
        return ZipFixture::bytes({{folderName + QStringLiteral("/"), {}, Kind::folder},
                                  {folderName + QStringLiteral("/") + fileName, weights, Kind::file}});
    }

    // `hubDigestHeader` is declared by the hub's answer, or with `redirected` by a redirect to the file's storage.
    void serve(Answer archive, Answer hub, const QByteArray& hubDigestHeader = {}, bool redirected = false) {
        // A "not found" archive is still built and its digest configured, because without a digest
        // the archive source is skipped and its request would not show up in the list.
        const QByteArray archiveBytes = archiveOf(archive == Answer::otherBytes ? m_garbage : m_model);
        m_settings->setValue(SettingsKeys::speechModelArchiveSha256, sha256(archiveBytes));
        // The bytes are captured by value because the handler outlives this call. `this` stays
        // valid because cleanup() destroys the server while the test object still exists.
        m_server->server().Get(archivePath.toStdString(), [this, archive, archiveBytes](const httplib::Request& request,
                                                                                        httplib::Response& response) {
            record(request.path);
            if (archive == Answer::notFound) {
                response.status = 404;
                return;
            }
            // Served under the configured digest, so "other bytes" arrive as a valid archive of a bad model.
            response.set_content(archiveBytes.toStdString(), "application/zip");
        });
        // The storage route does not record its requests, so a redirected download still appears
        // in the list as the hub path alone.
        const std::string storagePath = "/storage/model";
        m_server->server().Get(hubPath.toStdString(),
                               [this, hub, hubDigestHeader, redirected, storagePath](const httplib::Request& request,
                                                                                     httplib::Response& response) {
                                   record(request.path);
                                   if (hub == Answer::notFound) {
                                       response.status = 404;
                                       return;
                                   }
                                   // Set before the redirect branch, so with `redirected` the
                                   // digest travels on the redirect itself and the storage's
                                   // answer carries none.
                                   if (!hubDigestHeader.isEmpty())
                                       response.set_header("X-Linked-Etag", hubDigestHeader.toStdString());
                                   if (redirected)
                                       return response.set_redirect(storagePath);
                                   response.set_content((hub == Answer::model ? m_model : m_garbage).toStdString(),
                                                        "application/octet-stream");
                               });
        m_server->server().Get(storagePath, [this, hub](const httplib::Request&, httplib::Response& response) {
            response.set_content((hub == Answer::model ? m_model : m_garbage).toStdString(),
                                 "application/octet-stream");
        });
        // The routes are in place before the server starts, and the origin is read after it has
        // started. Both sources then point at this one server and differ by path.
        QVERIFY(m_server->start());
        m_settings->setValue(SettingsKeys::downloadHost, m_server->origin());
        m_settings->setValue(SettingsKeys::speechModelHubEndpoint, m_server->origin());
    }

    // Puts a copy into `root`/<model folder>.
    void place(const QString& root, Copy copy) {
        // Returns before a folder is created, so "none" leaves the model folder absent rather than
        // empty.
        if (copy == Copy::none)
            return;
        const QString folder = QDir(root).filePath(folderName);
        const QString file = QDir(folder).filePath(fileName);
        // "unloadable" and "otherBytes" write the same garbage and differ in the configured digest
        // alone. A truncated copy is the first half of the model, so a model of 1001 bytes would
        // leave 500 on disk.
        QVERIFY(writeFile(file, copy == Copy::unloadable || copy == Copy::otherBytes ? m_garbage
                                : copy == Copy::truncated                            ? m_model.first(m_model.size() / 2)
                                                                                     : m_model));
        // From here on the settings expect the garbage's digest, so the copy passes the check and
        // fails later, in the model loader.
        if (copy == Copy::unloadable) // a damaged copy that the settings nevertheless vouch for
            m_settings->setValue(SettingsKeys::speechModelFileSha256, sha256(m_garbage));
        // Opens the folder while the file keeps its mode; the next case does the reverse. The two
        // together show that folder and file are both inspected.
        if (copy == Copy::writableByOthers)
            QVERIFY(setMode(folder, 0777));
        if (copy == Copy::writableByGroup)
            QVERIFY(setMode(file, 0664));
        // The folder alone changes hands; the file inside keeps its owner and holds the right
        // model, so its contents give no reason to pass it over.
        if (copy == Copy::otherOwner) {
            if (::geteuid() != 0)
                QSKIP("changing an owner needs root");
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 4242, 4242), 0);
        }
    }

    // Starts a load and keeps the event loop running until the result arrives, so a test can read
    // as if the store were synchronous. The callbacks refer to the local `outcome`, which lives
    // through the wait.
    Outcome load(const CancelToken& token = {}, std::function<void(Outcome&)> onReport = {}) {
        Outcome outcome;
        SharedModelStore::loadParakeetModels(
            *m_settings,
            [&outcome, onReport](std::optional<double> fraction, const QString& text) {
                // Appended before the hook runs, so `reports.last()` inside the hook is the report
                // that triggered it.
                outcome.reports.append({fraction, text});
                if (onReport)
                    onReport(outcome);
            },
            this, token, [&outcome](auto result) { outcome.result = std::move(result); });
        // The QTRY macro contains a bare `return`, which would not compile in a function that
        // returns an Outcome; the lambda gives it a void function to return from.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.result.has_value(), 30000); }();
        return outcome;
    }

    // A new object on the same file for each call, so what one check remembers for the next does
    // not rest on a shared object in the test.
    VerifiedCopyMemory memory() const {
        return VerifiedCopyMemory(QDir(test::isolatedRoot()).filePath(QStringLiteral("verified-copies.json")));
    }

    QString modelFileIn(const QString& root) const {
        return QDir(root).filePath(folderName + QStringLiteral("/") + fileName);
    }

private Q_SLOTS:
    // Runs once. The model is written to disk and read back, because the tests need its bytes for
    // serving, hashing and comparing.
    void initTestCase() {
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("fixture.bin"));
        QVERIFY(ParakeetFixtureModel::write(path, ParakeetFixtureModel::tiny()));
        m_model = readFile(path);
        QVERIFY(!m_model.isEmpty());
        // The equal length matters: a size check cannot tell this from the model, so a refusal has
        // to come from the digest or from the loader.
        m_garbage = QByteArray(m_model.size(), 'g');
        m_perUserFolder = SharedModelStore::perUserModelsRoot();
    }

    void init() {
        // The test's name plus its row's tag gives a data-driven row a folder of its own. Without
        // rows the tag is null and adds nothing.
        const QString root = QDir(test::isolatedRoot())
                                 .filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                                           QString::fromLatin1(QTest::currentDataTag()));
        // Clears what an earlier run may have left, since leftovers of a model would turn a
        // download test into a test of an existing copy.
        QDir(root).removeRecursively();
        QDir(m_perUserFolder).removeRecursively();
        // Two levels deep, so that neither exists at first. Tests can block creation by putting a
        // file at "shared", and can check that the parent gets the right mode too.
        m_sharedRoot = QDir(root).filePath(QStringLiteral("shared/models"));
        m_settings = std::make_unique<Settings>(QDir(root).filePath(QStringLiteral("settings.ini")));
        m_settings->setValue(SettingsKeys::speechModelsSharedRoot, m_sharedRoot);
        // Digest and size describe the tiny fixture instead of the real model, so that copies and
        // downloads of it are accepted.
        m_settings->setValue(SettingsKeys::speechModelFileSha256, sha256(m_model));
        m_settings->setValue(SettingsKeys::speechModelFileSize, m_model.size());
        m_settings->setValue(SettingsKeys::speechModelHubRevision, revision);
        m_server = std::make_unique<LoopbackServer>();
        std::lock_guard lock(m_requestsMutex);
        m_requests.clear();
    }

    // Runs after a failed test as well. Destroying the server first ends the handlers that use
    // this object's members.
    void cleanup() {
        m_server.reset();
        QDir(m_perUserFolder).removeRecursively();
    }

    // Each row gives the two copies on disk, the two remote answers, the exact requests expected
    // and the place where the model must end up. For "archive not found: hub into the shared
    // folder" there are no copies, the archive gives a 404 and the hub serves the model, so the
    // list is archive then hub and the file lands in the shared folder.
    void decisionFlow_data() {
        QTest::addColumn<Copy>("shared");
        QTest::addColumn<Copy>("perUser");
        QTest::addColumn<Answer>("archive");
        QTest::addColumn<Answer>("hub");
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QString>("landsIn"); // "shared", "per-user" or "" for a failed load
        const QStringList none;
        const QStringList archive{archivePath};
        // The order counts, because the lists are compared as a whole: the archive is asked before
        // the hub.
        const QStringList both{archivePath, hubPath};
        // With both sources answering 404, a successful load can come from the copy alone.
        QTest::newRow("shared copy is used read-only")
            << Copy::good << Copy::none << Answer::notFound << Answer::notFound << none << "shared";
        // An untrusted shared copy holds the right model, so only its being passed over sends the load on.
        QTest::newRow("shared copy of another owner: archive into the per-user folder")
            << Copy::otherOwner << Copy::none << Answer::model << Answer::notFound << archive << "per-user";
        QTest::newRow("shared copy writable by others: archive into the per-user folder")
            << Copy::writableByOthers << Copy::none << Answer::model << Answer::notFound << archive << "per-user";
        QTest::newRow("shared file writable by its group: archive into the per-user folder")
            << Copy::writableByGroup << Copy::none << Answer::model << Answer::notFound << archive << "per-user";
        // Both sources are unavailable here as well, so success together with an empty request
        // list shows that the load moved from the shared copy to the per-user one.
        QTest::newRow("shared copy with another digest: the per-user copy")
            << Copy::otherBytes << Copy::good << Answer::notFound << Answer::notFound << none << "per-user";
        // The shared folder is usable but empty, and the archive is fetched into it although a
        // good per-user copy would have spared the download.
        QTest::newRow("a per-user copy is not used while the shared folder serves")
            << Copy::none << Copy::good << Answer::model << Answer::notFound << archive << "shared";
        QTest::newRow("archive not found: hub into the shared folder")
            << Copy::none << Copy::none << Answer::notFound << Answer::model << both << "shared";
        // The archive passes its own digest, since serve() configures that from the bytes it
        // sends. The model inside then fails the file's digest, which sends the load on to the
        // hub.
        QTest::newRow("archive of a broken model: hub")
            << Copy::none << Copy::none << Answer::otherBytes << Answer::model << both << "shared";
        QTest::newRow("hub file with another digest is refused")
            << Copy::none << Copy::none << Answer::notFound << Answer::otherBytes << both << "";
        // The check accepts the copy and the loader rejects it. The empty request list shows that
        // this ends the load instead of falling back to a source.
        QTest::newRow("a vouched-for copy that fails to load fails without downloading")
            << Copy::unloadable << Copy::none << Answer::model << Answer::model << none << "";
    }

    void decisionFlow() {
        QFETCH(Copy, shared);
        QFETCH(Copy, perUser);
        QFETCH(Answer, archive);
        QFETCH(Answer, hub);
        QFETCH(QStringList, requested);
        QFETCH(QString, landsIn);
        // Created up front, so the rows differ in the copy inside the shared folder and not in
        // whether the folder exists.
        QVERIFY(QDir().mkpath(m_sharedRoot));
        place(m_sharedRoot, shared);
        place(m_perUserFolder, perUser);
        serve(archive, hub);

        const Outcome outcome = load();
        // Compared before the result, so rows that fail to load have their requests checked as
        // well.
        QCOMPARE(requests(), requested);
        if (landsIn.isEmpty()) {
            QVERIFY(!outcome.result->ok());
            QVERIFY(!outcome.result->error().isCancellation());
            // Holds for the row with the refused hub file. The other failing row keeps its damaged
            // copy on disk, so the checks for an empty folder do not apply to it.
            if (hub == Answer::otherBytes) {
                QVERIFY(outcome.result->error().message.startsWith(
                    QStringLiteral("The downloaded speech model failed its checksum, so it wasn't used.")));
                QVERIFY(!QFileInfo::exists(modelFileIn(m_sharedRoot)));
                // Hidden entries are listed too, so a partial download left under a dotted
                // temporary name would be noticed.
                QCOMPARE(QDir(QDir(m_sharedRoot).filePath(folderName))
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                         QStringList());
            }
            return;
        }
        QVERIFY2(outcome.result->ok(), failureText(*outcome.result).constData());
        // Asks the loaded model for a property, which shows that the result holds a model in
        // working order and not just a success flag.
        QVERIFY(outcome.result->value()->maxFramesPerPass() > 0);
        const QString root = landsIn == QLatin1String("shared") ? m_sharedRoot : m_perUserFolder;
        QCOMPARE(readFile(modelFileIn(root)), m_model);
        // Loading comes last and has no fraction, whether the model was found on disk or
        // downloaded.
        QCOMPARE(outcome.reports.last(),
                 std::make_pair(std::optional<double>(), QStringLiteral("Loading speech model into memory…")));
        // A hub download reports once without a fraction and reaches 1.0 with the text "100%".
        // contains() leaves open what is reported in between.
        if (requested.contains(hubPath)) {
            QVERIFY(outcome.reports.contains(
                std::make_pair(std::optional<double>(), QStringLiteral("Downloading speech model…"))));
            QVERIFY(outcome.reports.contains(
                std::make_pair(std::optional<double>(1.0), QStringLiteral("Downloading speech model… 100%"))));
        }
    }

    void hubDigestDeclaredByTheHub_data() {
        QTest::addColumn<bool>("declaredMatches");
        QTest::addColumn<bool>("redirected");
        QTest::newRow("declared digest matches") << true << false;
        QTest::newRow("declared digest differs") << false << false;
        QTest::newRow("declared on the redirect to the storage") << true << true;
        QTest::newRow("another digest declared on the redirect") << false << true;
    }

    void hubDigestDeclaredByTheHub() {
        // Without a configured digest the hub's own declaration decides; the shared folder is not trusted
        // without one, so the per-user folder serves.
        QFETCH(bool, declaredMatches);
        QFETCH(bool, redirected);
        m_settings->setValue(SettingsKeys::speechModelFileSha256, QString());
        // The digest is wrapped in double quotes, the form of an HTTP entity tag, so the store has
        // to strip them before comparing.
        const QByteArray declared = ('"' + (declaredMatches ? sha256(m_model) : sha256("other")) + '"').toLatin1();
        serve(Answer::notFound, Answer::model, declared, redirected);
        // The shared folder exists, so its being passed over cannot be put down to its absence.
        QVERIFY(QDir().mkpath(QDir(m_sharedRoot).filePath(folderName)));
        const Outcome outcome = load();
        // Success is expected exactly when the declaration matches. With a differing one the hub
        // still sends the right model, so the declaration alone causes the refusal.
        QVERIFY2(outcome.result->ok() == declaredMatches, failureText(*outcome.result).constData());
        QCOMPARE(QFileInfo::exists(modelFileIn(m_perUserFolder)), declaredMatches);
        QVERIFY(!QFileInfo::exists(modelFileIn(m_sharedRoot)));
    }

    void freshInstallFetchesThePinnedModelFromTheHub() {
        // Out of the box nothing is configured: no archive digest (so the download host is not asked) and the
        // hub's revision is the pinned one. Only the file's digest and size stand in for the real model's,
        // which the loopback hub cannot serve.
        m_settings->remove(SettingsKeys::speechModelHubRevision);
        // serve() is not used here, because it would configure an archive digest and register the
        // hub file under the test revision instead of the pinned one.
        const QString pinnedPath = hubPathAt(pinnedRevision);
        m_server->server().Get(pinnedPath.toStdString(),
                               [this](const httplib::Request& request, httplib::Response& response) {
                                   record(request.path);
                                   response.set_content(m_model.toStdString(), "application/octet-stream");
                               });
        QVERIFY(m_server->start());
        m_settings->setValue(SettingsKeys::downloadHost, m_server->origin());
        m_settings->setValue(SettingsKeys::speechModelHubEndpoint, m_server->origin());
        const Outcome outcome = load();
        QVERIFY2(outcome.result->ok(), failureText(*outcome.result).constData());
        QCOMPARE(requests(), QStringList{pinnedPath});
        QCOMPARE(readFile(modelFileIn(m_sharedRoot)), m_model);
        QVERIFY(outcome.reports.contains(
            std::make_pair(std::optional<double>(1.0), QStringLiteral("Downloading speech model… 100%"))));
    }

    void failureNamesItsCause_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("not pinned") << "not pinned"
                                    << "The speech model's download is not pinned to a revision";
        QTest::newRow("digest mismatch") << "digest mismatch"
                                         << "The downloaded speech model failed its checksum";
        QTest::newRow("no network") << "no network"
                                    << "The download failed. Check the network connection";
        QTest::newRow("disk full") << "disk full"
                                   << "There isn't enough free disk space for the speech model";
    }

    // The archive answers 404 in each row, so the message has to come from what goes wrong at the
    // hub or before it is asked.
    void failureNamesItsCause() {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        // Comes before the overrides below: serve() writes the hub endpoint itself and would undo
        // the "no network" setting.
        serve(Answer::notFound, cause == QLatin1String("digest mismatch") ? Answer::otherBytes : Answer::model);
        if (cause == QLatin1String("not pinned"))
            m_settings->setValue(SettingsKeys::speechModelHubRevision, QStringLiteral("main"));
        // Nothing is expected to listen on port 1 of the loopback address, so the connection is
        // refused at once and no real network is involved.
        if (cause == QLatin1String("no network"))
            m_settings->setValue(SettingsKeys::speechModelHubEndpoint, QStringLiteral("http://127.0.0.1:1"));
        // 1 << 55 is 36,028,797,018,963,968 bytes, or 32 PiB, more than a test disk has free. The
        // cast comes before the shift because a plain int has too few bits for it.
        if (cause == QLatin1String("disk full"))
            m_settings->setValue(SettingsKeys::speechModelFileSize, qint64(1) << 55);
        const Outcome outcome = load();
        QVERIFY(!outcome.result->ok());
        QVERIFY2(outcome.result->error().message.startsWith(message), qPrintable(outcome.result->error().message));
        QVERIFY(!QFileInfo::exists(modelFileIn(m_sharedRoot)));
    }

    // A copy put in place by hand that is not the model: the banner says what is wrong with it, not the network.
    void aWrongCopySaysWhatIsWrongWithIt_data() {
        QTest::addColumn<Copy>("copy");
        // Half the model gives the wrong size. The other row has the right size and wrong
        // contents, so each row reaches a different part of the message.
        QTest::newRow("wrong size") << Copy::truncated;
        QTest::newRow("wrong digest") << Copy::otherBytes;
    }
    void aWrongCopySaysWhatIsWrongWithIt() {
        QFETCH(Copy, copy);
        QVERIFY(QDir().mkpath(m_sharedRoot));
        place(m_sharedRoot, copy);
        // Both sources fail, because a working download would replace the bad copy and the
        // complaint about it would not surface.
        serve(Answer::notFound, Answer::notFound);
        const Outcome outcome = load();
        QVERIFY(!outcome.result->ok());
        const QString folder = QDir(m_sharedRoot).filePath(folderName);
        // The wrong-size text gives both byte counts and the wrong-digest text both digests, so a
        // user can compare them with the file at hand.
        const QString expected =
            copy == Copy::truncated
                ? QStringLiteral("The speech model copy \u201C%1\u201D in %2 has %3 bytes, not the expected %4, so it "
                                 "was not used: copy the whole file again, then press Retry.")
                      .arg(fileName, folder)
                      .arg(m_model.size() / 2)
                      .arg(m_model.size())
                : QStringLiteral("The speech model copy \u201C%1\u201D in %2 has the expected size, but its SHA-256 is "
                                 "%3, not the expected %4: it is damaged or another version, so it was not used. Copy "
                                 "the file again, then press Retry.")
                      .arg(fileName, folder, sha256(m_garbage), sha256(m_model));
        // The copy's problem comes first and the download's failure second. The wording of that
        // second cause is left open, hence the prefix comparison.
        QVERIFY2(outcome.result->error().message.startsWith(expected + QStringLiteral(" Downloading the model instead "
                                                                                      "failed too: ")),
                 qPrintable(outcome.result->error().message));
    }

    // A per-user copy is proven by its digest too; once proven, it is not hashed again while it is unchanged.
    void aCopyIsHashedOnceWhileItIsUnchanged() {
        // The checks are called directly instead of through load(), so that the stop flag can
        // reveal whether hashing took place.
        const QString folder = QDir(m_perUserFolder).filePath(folderName);
        const SpeechModelSpec spec = SpeechModelSpec::fromSettings(*m_settings);
        const std::atomic_bool hashingStops = true; // a check that has to hash fails at once
        place(m_perUserFolder, Copy::otherBytes);
        // Without a stop flag the file is hashed in full, and the message names the digest that
        // was found.
        const ModelCopyCheck::Outcome damaged = ModelCopyCheck::check(folder, spec, false, nullptr, memory());
        QCOMPARE(damaged.verdict, ModelCopyCheck::Verdict::untrusted);
        QVERIFY(damaged.problem.contains(sha256(m_garbage)));

        // The good model overwrites the damaged copy under the same name. The check with the stop
        // flag then fails, which shows that the new contents still need hashing.
        place(m_perUserFolder, Copy::good);
        QCOMPARE(ModelCopyCheck::check(folder, spec, false, &hashingStops, memory()).verdict,
                 ModelCopyCheck::Verdict::untrusted);
        // This check may hash to the end. It finds the expected digest and records the copy as
        // proven.
        QCOMPARE(ModelCopyCheck::check(folder, spec, false, nullptr, memory()).verdict,
                 ModelCopyCheck::Verdict::usable);
        // The same stop flag that failed the earlier check does no harm now, so the answer came
        // from the memory and not from hashing.
        const ModelCopyCheck::Outcome remembered = ModelCopyCheck::check(folder, spec, false, &hashingStops, memory());
        QCOMPARE(remembered.verdict, ModelCopyCheck::Verdict::usable);
        QCOMPARE(readFile(remembered.loadPath), m_model);

        // Written again (a new modification time): hashed again.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        // The access time is left alone and the modification time set to a fixed moment in 2001.
        // Contents and size do not change, so the timestamps alone invalidate the remembered
        // result.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(modelFileIn(m_perUserFolder)).constData(), times, 0), 0);
        QCOMPARE(ModelCopyCheck::check(folder, spec, false, &hashingStops, memory()).verdict,
                 ModelCopyCheck::Verdict::untrusted);
    }

    void aFailedDownloadSaysWhereACopyByHandGoes() {
        serve(Answer::notFound, Answer::notFound);
        const Outcome outcome = load();
        QVERIFY(!outcome.result->ok());
        const QString message = outcome.result->error().message;
        const SpeechModelSpec spec = SpeechModelSpec::fromSettings(*m_settings);
        // Looks for the facts a user needs in order to place the file by hand, and leaves the
        // wording free. The size goes through the fetcher's own formatter so that both texts
        // agree.
        for (const QString& part :
             {spec.fileName, R2ModelFetcher::byteCountText(spec.fileSize), spec.hubRepository,
              QDir(m_sharedRoot).filePath(spec.folderName), QStringLiteral("SHA-256"), QStringLiteral("Retry")})
            QVERIFY2(message.contains(part), qPrintable(part + QStringLiteral(" missing from: ") + message));
    }

    void archiveIsSkippedWithoutADigest() {
        serve(Answer::model, Answer::model);
        // Has to follow serve(), which configures the archive's digest. The archive would have
        // answered with a good model, yet the hub alone is asked.
        m_settings->setValue(SettingsKeys::speechModelArchiveSha256, QString());
        const Outcome outcome = load();
        QVERIFY2(outcome.result->ok(), failureText(*outcome.result).constData());
        QCOMPARE(requests(), QStringList{hubPath});
    }

    void hubNeedsAPinnedRevision_data() {
        QTest::addColumn<QString>("revision");
        QTest::newRow("none") << QString();
        QTest::newRow("a branch") << QStringLiteral("main");
        QTest::newRow("a path") << QStringLiteral("../../../etc/passwd");
    }

    void hubNeedsAPinnedRevision() {
        // Hides the file-level `revision` inside this test. hubPath was built from the global one,
        // so the hub's route stays the same in each row.
        QFETCH(QString, revision);
        m_settings->setValue(SettingsKeys::speechModelHubRevision, revision);
        serve(Answer::notFound, Answer::model);
        const Outcome outcome = load();
        QVERIFY(!outcome.result->ok());
        // The hub would have served the model at its route, but the load ends after the archive's
        // 404 because the configured value is no commit.
        QCOMPARE(requests(), QStringList{archivePath});
    }

    void downloadsBecomeReadableByAllUsers_data() {
        // The two rows cover both ways a file gets there: unpacked from the archive, or downloaded
        // straight from the hub.
        QTest::addColumn<Answer>("archive");
        QTest::newRow("archive") << Answer::model;
        QTest::newRow("hub") << Answer::notFound;
    }

    void downloadsBecomeReadableByAllUsers() {
        QFETCH(Answer, archive);
        QVERIFY(QDir().mkpath(m_sharedRoot));
        // A file the download did not make stays as it is.
        const QString foreign = QDir(m_sharedRoot).filePath(QStringLiteral("other-model/weights.bin"));
        QVERIFY(writeFile(foreign, "private"));
        QVERIFY(setMode(foreign, 0600));
        serve(archive, Answer::model);

        // Under this mask new folders get at most 0700 and new files 0600, so the modes expected
        // below need an explicit change. The mask belongs to the whole process, so it is restored
        // before a check can leave the test early.
        const mode_t oldMask = ::umask(077);
        const Outcome outcome = load();
        ::umask(oldMask);
        QVERIFY2(outcome.result->ok(), failureText(*outcome.result).constData());
        QCOMPARE(modeOf(QDir(m_sharedRoot).filePath(folderName)), mode_t(0755));
        QCOMPARE(modeOf(modelFileIn(m_sharedRoot)), mode_t(0644));
        // The other model's file lies under the same shared root, so this fails if permissions are
        // opened for the whole root instead of the downloaded folder.
        QCOMPARE(modeOf(foreign), mode_t(0600));
    }

    void permissionWalkNeverFollowsLinks() {
        const QString folder = QDir(test::isolatedRoot()).filePath(QStringLiteral("walk"));
        const QString outside = QDir(test::isolatedRoot()).filePath(QStringLiteral("outside"));
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("inner/file")), "x"));
        QVERIFY(writeFile(QDir(outside).filePath(QStringLiteral("secret")), "x"));
        // One link leads to a folder and sits a level down; the other leads to a file and sits at
        // the top. The walk meets both kinds, at different depths.
        QVERIFY(QFile::link(outside, QDir(folder).filePath(QStringLiteral("inner/folder-link"))));
        QVERIFY(QFile::link(QDir(outside).filePath(QStringLiteral("secret")),
                            QDir(folder).filePath(QStringLiteral("file-link"))));
        // Starting modes are set explicitly, so they do not depend on the umask the tests run
        // under. `outside` gets the same ones as the walked folder.
        for (const QString& path : {folder, QDir(folder).filePath(QStringLiteral("inner")), outside})
            QVERIFY(setMode(path, 0700));
        for (const QString& path :
             {QDir(folder).filePath(QStringLiteral("inner/file")), QDir(outside).filePath(QStringLiteral("secret"))})
            QVERIFY(setMode(path, 0600));

        SharedModelStore::makeReadableByAllUsers(folder);
        QCOMPARE(modeOf(folder), mode_t(0755));
        QCOMPARE(modeOf(QDir(folder).filePath(QStringLiteral("inner"))), mode_t(0755));
        QCOMPARE(modeOf(QDir(folder).filePath(QStringLiteral("inner/file"))), mode_t(0644));
        // chmod through a link changes its target, so the modes of the targets are what would give
        // away a followed link.
        QCOMPARE(modeOf(outside), mode_t(0700));
        QCOMPARE(modeOf(QDir(outside).filePath(QStringLiteral("secret"))), mode_t(0600));
    }

    // The setup strings select a branch in the test. The "missing" rows match none of them, so the
    // store finds no folder there and has to create it.
    void sharedFolderUse_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("serves");
        QTest::newRow("missing: created with 0755") << "missing" << true;
        QTest::newRow("missing, under the application's umask: created with 0755") << "missing, private umask" << true;
        QTest::newRow("writable by others") << "open" << false;
        QTest::newRow("writable by its group") << "group" << false;
        QTest::newRow("a link to a folder") << "link" << false;
        QTest::newRow("cannot be created") << "blocked" << false;
    }

    void sharedFolderUse() {
        QFETCH(QString, setup);
        QFETCH(bool, serves);
        if (setup == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(m_sharedRoot));
            QVERIFY(setMode(m_sharedRoot, 0777));
        } else if (setup == QLatin1String("group")) {
            QVERIFY(QDir().mkpath(m_sharedRoot));
            QVERIFY(setMode(m_sharedRoot, 0775));
        } else if (setup == QLatin1String("link")) {
            const QString real = m_sharedRoot + QStringLiteral("-real");
            QVERIFY(QDir().mkpath(real));
            // The target is an ordinary folder, so it is the link at the configured path that
            // makes the store refuse it.
            QVERIFY(QFile::link(real, m_sharedRoot));
        } else if (setup == QLatin1String("blocked")) {
            // A plain file in the parent's place makes creating the folder impossible even for
            // root, which permission bits would not.
            QVERIFY(writeFile(QFileInfo(m_sharedRoot).path(), "a file where a folder belongs"));
        }
        // The application's own files are private (umask 077); the shared folder and its parents reach everyone.
        const mode_t previousMask = ::umask(setup.endsWith(QLatin1String("private umask")) ? 077 : 022);
        const std::optional<QString> root = SharedModelStore::ensureSharedModelsFolder(*m_settings, folderName);
        ::umask(previousMask);
        QCOMPARE(root.has_value(), serves);
        if (serves) {
            QCOMPARE(*root, m_sharedRoot);
            QCOMPARE(modeOf(m_sharedRoot), mode_t(0755));
            // The parent is checked too: without access to it, other users could not reach the
            // folder below, whatever that folder's own mode.
            QCOMPARE(modeOf(QFileInfo(m_sharedRoot).path()), mode_t(0755));
        }
    }

    void theSharedFileThatWasCheckedIsTheOneLoaded() {
        QVERIFY(QDir().mkpath(m_sharedRoot));
        place(m_sharedRoot, Copy::good);
        // The fourth argument, the stop flag, is null, so the copy is hashed if need be. `copy`
        // stays in scope to the end because its loadPath is used after the swap.
        const ModelCopyCheck::Outcome copy =
            ModelCopyCheck::check(QDir(m_sharedRoot).filePath(folderName), SpeechModelSpec::fromSettings(*m_settings),
                                  true, nullptr, memory());
        QCOMPARE(copy.verdict, ModelCopyCheck::Verdict::usable);
        // Another file put at the name after the check is not what the loader reads.
        const QString swapped = modelFileIn(m_sharedRoot) + QStringLiteral(".swap");
        QVERIFY(writeFile(swapped, m_garbage));
        // A rename gives the name to a different file and leaves the checked one's bytes alone,
        // whereas overwriting in place would change those bytes as well.
        QVERIFY(::rename(QFile::encodeName(swapped).constData(),
                         QFile::encodeName(modelFileIn(m_sharedRoot)).constData()) == 0);
        // The name now leads to garbage, so reading the model back shows that loadPath does not go
        // through the name.
        QCOMPARE(readFile(copy.loadPath), m_model);
        QVERIFY(ParakeetModel::load(copy.loadPath).ok());
    }

    void cancelStopsTheDownload() {
        m_server->serveSlowly(hubPath);
        QVERIFY(m_server->start());
        // The expected size is set to the length of the slow body, so the transfer is not refused
        // for its size before the cancellation can happen.
        m_settings->setValue(SettingsKeys::speechModelFileSize, LoopbackServer::slowBodyBytes);
        // The download host points at a port where nothing is expected to listen, which leaves the
        // hub as the source that delivers data.
        m_settings->setValue(SettingsKeys::downloadHost, QStringLiteral("http://127.0.0.1:1"));
        m_settings->setValue(SettingsKeys::speechModelHubEndpoint, m_server->origin());
        CancelToken token;
        // The hook holds a copy of the token. Cancelling through that copy reaches the running
        // load, so copies share one state.
        const Outcome outcome = load(token, [token](Outcome& progress) {
            // Waits for a percentage above zero, so the cancellation falls in the middle of the
            // transfer. An empty fraction compares as not greater than 0.0, so reports without one
            // do not trigger it.
            if (progress.reports.last().second.endsWith(QLatin1Char('%')) && progress.reports.last().first > 0.0)
                token.cancel();
        });
        QVERIFY(outcome.result->error().isCancellation());
        const QDir folder(QDir(m_sharedRoot).filePath(folderName));
        // Hidden entries count as well, so a partly written file has to be removed on cancellation
        // and not just left unused.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(modelFileIn(m_sharedRoot)));
    }

    void progressTexts_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<std::optional<double>>("reported");
        QTest::addColumn<QString>("text");
        // The phase travels as an int, because the store's enum is not registered as a metatype
        // here; the test casts it back.
        const int downloading = int(SharedModelStore::Phase::downloading);
        // 0.125 is 12.5 percent and becomes 13. Rounding halves to the even neighbour would give
        // 12 here and 0 in the next row. The reported fraction itself stays unrounded.
        QTest::newRow("an eighth rounds up")
            << downloading << 0.125 << std::optional<double>(0.125) << "Downloading speech model… 13%";
        QTest::newRow("half a percent rounds away from zero")
            << downloading << 0.005 << std::optional<double>(0.005) << "Downloading speech model… 1%";
        // Zero is reported as a real fraction, which a progress bar can tell apart from the empty
        // value of the other phases.
        QTest::newRow("start") << downloading << 0.0 << std::optional<double>(0.0) << "Downloading speech model… 0%";
        // A fraction of 0.5 is passed in but does not come out: outside the download there is no
        // measurable progress.
        QTest::newRow("loading") << int(SharedModelStore::Phase::loading) << 0.5 << std::optional<double>()
                                 << "Loading speech model into memory…";
        QTest::newRow("other") << int(SharedModelStore::Phase::other) << 0.5 << std::optional<double>()
                               << "Preparing speech model…";
    }

    void progressTexts() {
        QFETCH(int, phase);
        QFETCH(double, fraction);
        QFETCH(std::optional<double>, reported);
        QFETCH(QString, text);
        QList<std::pair<std::optional<double>, QString>> reports;
        SharedModelStore::speechModelProgressText(SharedModelStore::Phase(phase), fraction,
                                                  [&reports](std::optional<double> value, const QString& message) {
                                                      reports.append({value, message});
                                                  });
        // Comparing the whole list also checks that one call produces one report.
        QCOMPARE(reports, (QList<std::pair<std::optional<double>, QString>>{{reported, text}}));
    }

    void providerLoadsTheStoresModel() {
        place(m_perUserFolder, Copy::good);
        // The file takes the place of the shared root's parent, so the shared folder cannot be
        // created and the per-user copy has to serve. No server is started, since nothing needs
        // downloading.
        QVERIFY(writeFile(QFileInfo(m_sharedRoot).path(), "no machine-wide folder"));
        std::optional<Result<std::shared_ptr<ParakeetProvider>>> created;
        // The provider receives the store's loader instead of a finished model, so this covers the
        // path from the settings to a transcription.
        ParakeetProvider::create(SharedModelStore::parakeetModelLoader(*m_settings), {}, this, {},
                                 [&created](auto result) { created = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(created.has_value(), 30000);
        QVERIFY2(created->ok(), failureText(*created).constData());

        const QString speech = QDir(test::isolatedRoot()).filePath(QStringLiteral("speech.wav"));
        QVERIFY(test::SpeechSamples::writeWav(speech, QStringLiteral("The patient reports chest pain since Tuesday.")));
        std::optional<Result<BatchTranscription>> batch;
        created->value()->transcribe(speech, this, {}, {}, [&batch](auto result) { batch = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(batch.has_value(), 60000);
        QVERIFY(batch->ok());
        // Asks for some text, not for the spoken sentence: what matters is that the loaded model
        // runs from audio to text.
        QVERIFY(!batch->value().segments.first().text.isEmpty());
    }

    void diarizerModels_data() {
        QTest::addColumn<bool>("sharedUsable");
        QTest::addColumn<bool>("folderExisted");
        QTest::newRow("shared, new folder made readable") << true << false;
        QTest::newRow("shared, existing folder untouched") << true << true;
        QTest::newRow("per-user") << false << false;
    }

    void diarizerModels() {
        QFETCH(bool, sharedUsable);
        QFETCH(bool, folderExisted);
        // The diariser's folder lies beside the speech model's, directly under the shared root.
        const QString diarizer = QDir(m_sharedRoot).filePath(QStringLiteral("speaker-diarization"));
        if (!sharedUsable)
            QVERIFY(writeFile(QFileInfo(m_sharedRoot).path(), "no machine-wide folder"));
        // A folder that was there before gets a private mode, so a later change to it would be
        // visible.
        if (folderExisted) {
            QVERIFY(QDir().mkpath(diarizer));
            QVERIFY(setMode(diarizer, 0700));
        }
        QString preparedIn;
        // The callback creates its files under this mask, so a new folder starts out as 0700 and
        // becomes 0755 only if the store opens it afterwards.
        const mode_t oldMask = ::umask(077);
        // The callback receives the models root and makes its own subfolder, so the store has to
        // note beforehand whether that subfolder existed.
        const Result<void> prepared = SharedModelStore::prepareDiarizerModels(*m_settings, [&](const QString& folder) {
            preparedIn = folder;
            // Stands for a diariser that downloads its model files into the folder.
            return writeFile(QDir(folder).filePath(QStringLiteral("speaker-diarization/model.bin")), "m")
                       ? Result<void>()
                       : Result<void>(Error::failure(QStringLiteral("cannot write")));
        });
        ::umask(oldMask);
        QVERIFY(prepared.ok());
        QCOMPARE(preparedIn, sharedUsable ? m_sharedRoot : m_perUserFolder);
        // A folder created during the call ends up as 0755, while one that existed keeps its 0700.
        if (sharedUsable)
            QCOMPARE(modeOf(diarizer), mode_t(folderExisted ? 0700 : 0755));
    }
};

// Runs the tests with a core application and no display. The event loop it provides is what the
// waiting QTRY checks rely on.
QTEST_GUILESS_MAIN(TestSharedModelStore)
#include "TestSharedModelStore.moc"
