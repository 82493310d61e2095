// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "ondevice/R2ModelFetcher.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <thread>

using namespace vantrel;
using vantrel::test::LoopbackServer;
using vantrel::test::ZipFixture;
using Kind = ZipFixture::Entry::Kind;

namespace {

// Used for the top folder in the archives and for the folder the fetcher is told to expect. An
// archive with another top folder is refused.
const QString folderName = QStringLiteral("parakeet-tdt-0.6b-v2");
// Has to equal the path that ModelSource::onDownloadHost builds from folderName, or the requests
// would miss the routes registered here.
const QString archivePath = QStringLiteral("/models/parakeet-tdt-0.6b-v2/v1/parakeet-tdt-0.6b-v2.zip");

// Gives lower-case hex. The case matters, because the fetcher refuses a correct digest written in
// upper case.
QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Packs a folder entry and one file. Tests pass short weights such as "fresh" when they want to
// recognise the new copy on disk.
QByteArray modelArchive(const QByteArray& weights = QByteArray(300'000, 'w')) {
    return ZipFixture::bytes({{folderName + QStringLiteral("/"), {}, Kind::folder},
                              {folderName + QStringLiteral("/model.bin"), weights, Kind::file}});
}

// What one fetch produced. The result is empty until the done callback has run. The reports keep
// their order, with no fraction for steps that have no known share.
struct Outcome {
    std::optional<Result<void>> result;
    QList<std::pair<std::optional<double>, QString>> reports;
};

// A file that can't be opened reads as empty, so comparing with non-empty content also shows that
// the file exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs R2ModelFetcher against a loopback server and checks both the outcome and what is left on
// disk. init() gives each test an empty destination and a new server; the test registers its
// route, starts the server and calls fetch(), which waits for the result. Success, failure and
// cancellation mostly end in verifyNothingLeftBehind(), so a change to the fetcher's temporary
// names has to be matched in leftovers().
class TestR2ModelFetcher : public QObject {
    Q_OBJECT

private:
    // Lives as long as the fixture and outlasts each test's server, which is why cleanup() has to
    // drop its connections.
    BoundedNetwork m_network;
    QString m_destination;
    std::unique_ptr<LoopbackServer> m_server;

    // Serves `body` at the archive path, with a length unless `chunked`.
    void serve(const QByteArray& body, bool chunked = false) {
        // The body is copied into the handler, which runs on a server thread.
        m_server->server().Get(archivePath.toStdString(), [body, chunked](const httplib::Request&,
                                                                          httplib::Response& response) {
            if (!chunked) {
                // set_content sends a Content-Length, from which the fetcher can work out
                // percentages. The chunked branch sends none.
                response.set_content(body.toStdString(), "application/zip");
                return;
            }
            // httplib calls the provider again and again with the offset reached so far. 150,000
            // bytes go out as 65,536, 65,536 and 18,928, and the next call finds the offset at the
            // end and finishes. A write that fails returns false and ends the transfer.
            response.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink& sink) {
                if (offset >= size_t(body.size())) {
                    sink.done();
                    return true;
                }
                const size_t length = std::min<size_t>(65536, size_t(body.size()) - offset);
                return sink.write(body.constData() + offset, length);
            });
        });
    }

    // Starts a fetch and waits for its result, so tests read like blocking code. A test that has
    // to look at a fetch still in progress calls fetchModel itself.
    Outcome fetch(const QString& digest, R2ModelFetcher::Options options = {}, CancelToken token = {},
                  std::function<void(Outcome&)> onReport = {}) {
        Outcome outcome;
        const auto source = R2ModelFetcher::ModelSource::onDownloadHost(m_server->origin(), folderName, digest);
        R2ModelFetcher::fetchModel(
            &m_network, source, m_destination,
            [&outcome, onReport](std::optional<double> fraction, const QString& text) {
                // Appended before onReport runs, so a callback that counts the reports includes
                // the current one.
                outcome.reports.append({fraction, text});
                if (onReport)
                    onReport(outcome);
            },
            QStringLiteral("speech model"), this, token, [&outcome](Result<void> result) { outcome.result = result; },
            options);
        // QTRY_VERIFY expands to a plain return, which wouldn't compile in a function that returns
        // an Outcome. The lambda gives it a void function to leave.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.result.has_value(), 15000); }();
        return outcome;
    }

    // Lists the fetcher's working files: downloads, unpack folders, copies moved aside and the
    // lock file, whose name begins with .vantrel- too. Hidden is needed because QDir otherwise
    // skips names with a leading dot on Unix. A folder that doesn't exist gives an empty list.
    static QStringList leftovers(const QString& folder) {
        return QDir(folder).entryList(
            {QStringLiteral("vantrel-*"), QStringLiteral(".vantrel-*"), QStringLiteral("*.old-*")},
            QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Looks in the temporary folder as well as the destination, so a working file counts wherever
    // the fetcher put it.
    void verifyNothingLeftBehind() {
        QCOMPARE(leftovers(QDir::tempPath()), QStringList());
        QCOMPARE(leftovers(m_destination), QStringList());
    }

private Q_SLOTS:
    void initTestCase() {
        // Temporary files land in the test's own folder, so leftovers are visible and nobody else's count.
        const QString temporary = test::useIsolatedTemporaryFolder();
        QVERIFY(!temporary.isEmpty());
        // leftovers() is given QDir::tempPath(), so the switch has to be visible through Qt as
        // well.
        QCOMPARE(QDir::tempPath(), temporary);
    }

    void init() {
        // The rows of a data-driven test share one function name and so one folder, which is why
        // it is emptied here. It isn't created again: a test that needs it beforehand makes it,
        // and otherwise the fetcher has to.
        m_destination = QDir(test::isolatedRoot())
                            .filePath(QStringLiteral("models/") + QString::fromLatin1(QTest::currentTestFunction()));
        QDir(m_destination).removeRecursively();
        m_server = std::make_unique<LoopbackServer>();
    }

    void cleanup() {
        // Comes before the server goes away, so no kept-alive connection to it is left for the
        // next test's fetch to reuse.
        m_network.clearConnectionCache();
        m_server.reset();
    }

    void fetchesVerifiesAndUnpacks() {
        const QByteArray weights(2'500'000, 'x');
        const QByteArray archive = modelArchive(weights);
        serve(archive);
        QVERIFY(m_server->start());
        const Outcome outcome = fetch(sha256(archive));
        QVERIFY2(outcome.result->ok(), qPrintable(outcome.result->error().detail));
        QCOMPARE(readFile(QDir(m_destination).filePath(folderName + QStringLiteral("/model.bin"))), weights);

        // At least the 0% report, the 100% report, the check and the unpacking. How many
        // percentages lie between depends on how the data arrives, so the last three are counted
        // from the end.
        QVERIFY(outcome.reports.size() >= 4);
        QCOMPARE(outcome.reports.first().first, std::optional<double>(0.0));
        QCOMPARE(outcome.reports.first().second, QStringLiteral("Downloading speech model… 0%"));
        const auto& lastDownload = outcome.reports[outcome.reports.size() - 3];
        QCOMPARE(lastDownload.first, std::optional<double>(1.0));
        // The total is the size of the archive that was sent, not of the 2,500,000 bytes it
        // unpacks to.
        QCOMPARE(
            lastDownload.second,
            QStringLiteral("Downloading speech model… 100% of %1").arg(R2ModelFetcher::byteCountText(archive.size())));
        QCOMPARE(outcome.reports[outcome.reports.size() - 2],
                 std::make_pair(std::optional<double>(), QStringLiteral("Verifying…")));
        QCOMPARE(outcome.reports.last(),
                 std::make_pair(std::optional<double>(), QStringLiteral("Extracting speech model…")));
        verifyNothingLeftBehind();
    }

    void progressTexts_data() {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("text");
        // 125 of 1000 is 12.5%, shown as 13. The 1000 bytes are 0.001 MB, which one decimal shows
        // as 0.0.
        QTest::newRow("an eighth rounds up")
            << qint64(125) << qint64(1000) << QStringLiteral("Downloading speech model… 13% of 0.0 MB");
        // 5 of 1000 is 0.5%. Rounding halves to the even number would give 0 here and 12 in the
        // row above.
        QTest::newRow("half a percent rounds away from zero")
            << qint64(5) << qint64(1000) << QStringLiteral("Downloading speech model… 1% of 0.0 MB");
        // Units are powers of 1000. Gigabytes get two decimals and megabytes one.
        QTest::newRow("gigabytes") << qint64(0) << qint64(2'260'000'000)
                                   << QStringLiteral("Downloading speech model… 0% of 2.26 GB");
        QTest::newRow("megabytes") << qint64(450'300'000) << qint64(450'300'000)
                                   << QStringLiteral("Downloading speech model… 100% of 450.3 MB");
        // An expected size of -1 means the server sent no length, so the text names the bytes
        // received and no percentage.
        QTest::newRow("without an expected size")
            << qint64(12'300'000) << qint64(-1) << QStringLiteral("Downloading speech model… 12.3 MB");
    }

    void progressTexts() {
        QFETCH(qint64, received);
        QFETCH(qint64, expected);
        QFETCH(QString, text);
        QCOMPARE(R2ModelFetcher::downloadProgressText(QStringLiteral("speech model"), received, expected), text);
    }

    // Without a length there is no share to show, but the bytes still count as progress (an on-device Enhance
    // that waits for the model ends only when none comes).
    void withoutLengthBytesCountWithoutPercentages() {
        const QByteArray archive = modelArchive();
        serve(archive, true);
        QVERIFY(m_server->start());
        const Outcome outcome = fetch(sha256(archive));
        QVERIFY(outcome.result->ok());
        QVERIFY(outcome.reports.size() >= 3);
        // The second report is the first one made after data arrived; the opening report isn't
        // checked here.
        QCOMPARE(outcome.reports[1].first, std::nullopt);
        QVERIFY2(QRegularExpression(QStringLiteral("^Downloading speech model… \\d+\\.\\d MB$"))
                     .match(outcome.reports[1].second)
                     .hasMatch(),
                 qPrintable(outcome.reports[1].second));
        // The number of download reports depends on how the chunks arrive, so the end of the
        // download is searched for and not assumed to be at a fixed index.
        const auto verifying = std::find_if(outcome.reports.begin(), outcome.reports.end(),
                                            [](const auto& report) { return report.second == u"Verifying…"; });
        QVERIFY(verifying != outcome.reports.end());
        // An empty range would pass as well, but the pattern check above has already shown that
        // the second report is a download report.
        QVERIFY(std::all_of(outcome.reports.begin() + 1, verifying, [](const auto& report) { return !report.first; }));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("digest"); // "*" stands for the body's own digest
        QTest::addColumn<QString>("description");
        const QByteArray archive = modelArchive();
        QTest::newRow("not found") << 404 << QByteArray("missing") << QStringLiteral("*")
                                   << QStringLiteral("The model server returned HTTP 404.");
        QTest::newRow("server error") << 503 << QByteArray() << QStringLiteral("*")
                                      << QStringLiteral("The model server returned HTTP 503.");
        // The body is a sound archive, so only the digest can make the fetch fail.
        QTest::newRow("other digest") << 200 << archive << sha256("another archive")
                                      << QStringLiteral("The downloaded model failed its checksum, so it wasn't used.");
        // The digits are right and only the case differs: the comparison is exact.
        QTest::newRow("upper-case digest")
            << 200 << archive << sha256(archive).toUpper()
            << QStringLiteral("The downloaded model failed its checksum, so it wasn't used.");
        // The digest matches and the zip unpacks, so the failure comes from the check for the
        // expected folder afterwards.
        QTest::newRow("wrong top folder")
            << 200 << ZipFixture::bytes({{QStringLiteral("other-model/model.bin"), "w", Kind::file}})
            << QStringLiteral("*")
            << QStringLiteral("The model archive unpacked but didn't contain the expected files.");
        // For a symlink entry the second field is the link's target. The model's own folder name
        // must not be accepted as a link, or the installed folder would point outside the
        // destination.
        QTest::newRow("top folder is a link")
            << 200 << ZipFixture::bytes({{folderName, "/etc", Kind::symlink}}) << QStringLiteral("*")
            << QStringLiteral("The model archive couldn't be unpacked: link entry: parakeet-tdt-0.6b-v2");
        // A zip keeps its directory at the end, so cutting off the second half loses it. The
        // digest is taken from the damaged bytes, which gets the fetch past the checksum and into
        // unpacking. The expected text stops at the colon because the reason after it isn't
        // pinned.
        QTest::newRow("corrupt zip") << 200 << archive.left(archive.size() / 2) + QByteArray(100, '\0')
                                     << QStringLiteral("*")
                                     << QStringLiteral("The model archive couldn't be unpacked: ");
    }

    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, digest);
        QFETCH(QString, description);
        // An older copy must survive every failed fetch.
        const QString old = QDir(m_destination).filePath(folderName + QStringLiteral("/old.bin"));
        QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
        // Opening for writing is enough to create the empty file; the temporary QFile closes it
        // again at the end of the statement.
        QFile(old).open(QIODevice::WriteOnly);
        m_server->server().Get(archivePath.toStdString(),
                               [status, body](const httplib::Request&, httplib::Response& response) {
                                   response.status = status;
                                   response.set_content(body.toStdString(), "application/zip");
                               });
        QVERIFY(m_server->start());
        // With "*" the digest fits the body that is served, so a row fails for the reason it names
        // and not at the checksum.
        const Outcome outcome = fetch(digest == QLatin1String("*") ? sha256(body) : digest);
        QVERIFY(!outcome.result->ok());
        // Only the start is compared, because a row may leave the end of the message open.
        QVERIFY2(outcome.result->error().message.startsWith(description), qPrintable(outcome.result->error().message));
        QVERIFY(QFile::exists(old));
        verifyNothingLeftBehind();
    }

    void hostileArchivesAreRefused_data() {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("reason");
        const QString inside = folderName + QStringLiteral("/");
        // Counted from the destination, this entry resolves to models/escaped.txt, one of the
        // places checked after the fetch.
        QTest::newRow("parent folder") << ZipFixture::bytes(
                                              {{inside + QStringLiteral("../../escaped.txt"), "x", Kind::file}})
                                       << QStringLiteral("entry outside the folder");
        // Names a path under the isolated root, so even an entry that did get written would stay
        // within the test's own folder.
        QTest::newRow("absolute path") << ZipFixture::bytes(
                                              {{QDir(test::isolatedRoot()).filePath(QStringLiteral("escaped.txt")), "x",
                                                Kind::file}})
                                       << QStringLiteral("entry outside the folder");
        QTest::newRow("symbolic link") << ZipFixture::bytes(
                                              {{inside + QStringLiteral("link"), "/etc/passwd", Kind::symlink}})
                                       << QStringLiteral("link entry");
        // 200,000 bytes against the limit of 100,000 that the test sets in its options.
        QTest::newRow("too large") << ZipFixture::bytes(
                                          {{inside + QStringLiteral("big.bin"), QByteArray(200'000, 'z'), Kind::file}})
                                   << QStringLiteral("more than 100000 bytes unpacked");
        // libarchive reads these as plain files; its writer cannot make them, so they are built by hand.
        QTest::newRow("named pipe") << ZipFixture::withUnixMode(inside + QStringLiteral("pipe"), 0010644)
                                    << QStringLiteral("special entry: %1pipe").arg(inside);
        // In a Unix mode the leading octal digits give the file type: 0010000 is a named pipe and
        // 0020000 a character device. The 0644 after them is the ordinary permission bits.
        QTest::newRow("character device") << ZipFixture::withUnixMode(inside + QStringLiteral("tty"), 0020644)
                                          << QStringLiteral("special entry: %1tty").arg(inside);
    }

    void hostileArchivesAreRefused() {
        QFETCH(QByteArray, archive);
        QFETCH(QString, reason);
        // Catches an archive the fixture couldn't build, which would otherwise be refused for an
        // unrelated reason.
        QVERIFY(!archive.isEmpty());
        serve(archive);
        QVERIFY(m_server->start());
        R2ModelFetcher::Options options;
        options.maxUnpackedBytes = 100'000;
        // The digest matches, so the checksum passes and only the unpacking can refuse the
        // archive.
        const Outcome outcome = fetch(sha256(archive), options);
        QVERIFY(!outcome.result->ok());
        QVERIFY2(outcome.result->error().message.contains(reason), qPrintable(outcome.result->error().message));
        QVERIFY(!QFile::exists(QDir(test::isolatedRoot()).filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFile::exists(QDir(test::isolatedRoot()).filePath(QStringLiteral("models/escaped.txt"))));
        // An entry refused during unpacking must not leave a partly filled model folder in the
        // final place.
        QVERIFY(!QFileInfo::exists(QDir(m_destination).filePath(folderName)));
        verifyNothingLeftBehind();
    }

    void aHugeEntryNameIsShortenedInTheMessage() {
        // The ".." gets the entry refused, and the 6000 letters make its name far longer than a
        // message should show.
        const QString name = folderName + QStringLiteral("/../") + QString(6000, QLatin1Char('n'));
        const QByteArray archive = ZipFixture::bytes({{name, "x", Kind::file}});
        serve(archive);
        QVERIFY(m_server->start());
        const Outcome outcome = fetch(sha256(archive));
        QVERIFY(!outcome.result->ok());
        const QString message = outcome.result->error().message;
        // The fixed text and the shortened name together have to stay under 250 characters. The
        // next checks ask for the ellipsis that marks the cut and for the full name in the detail.
        QVERIFY2(message.size() < 250, qPrintable(QString::number(message.size())));
        QVERIFY(
            message.startsWith(QStringLiteral("The model archive couldn't be unpacked: entry outside the folder: ")));
        QVERIFY(message.contains(QChar(0x2026)));
        QVERIFY(outcome.result->error().detail.contains(name)); // the log keeps the whole name
    }

    void leftoversOfAKilledFetchAreRemovedByTheNext() {
        // What a fetch killed at each step leaves: the download, the unpack folder, the copy moved aside, and
        // the lock of a process that is gone.
        QVERIFY(QDir().mkpath(QDir(m_destination).filePath(QStringLiteral(".vantrel-model-0A1B/") + folderName)));
        QVERIFY(QDir().mkpath(QDir(m_destination).filePath(folderName + QStringLiteral(".old-0A1B"))));
        QFile download(QDir(m_destination).filePath(QStringLiteral("vantrel-download-0A1B")));
        QVERIFY(download.open(QIODevice::WriteOnly) && download.write(QByteArray(100'000, 'd')) > 0);
        download.close();
        QFile lock(QDir(m_destination).filePath(QStringLiteral(".vantrel-fetch.lock")));
        // QLockFile keeps the holder's process id on the first line. No process is expected to run
        // under 999999999, so the lock counts as stale and can be taken over.
        QVERIFY(lock.open(QIODevice::WriteOnly) && lock.write("999999999\nvantrel\n\n") > 0);
        lock.close();
        const QString kept = QDir(m_destination).filePath(QStringLiteral("other-model"));
        QVERIFY(QDir().mkpath(kept));

        const QByteArray archive = modelArchive("fresh");
        serve(archive);
        QVERIFY(m_server->start());
        const Outcome outcome = fetch(sha256(archive));
        QVERIFY2(outcome.result->ok(), qPrintable(outcome.result->error().detail));
        verifyNothingLeftBehind();
        QVERIFY(!QFileInfo::exists(lock.fileName()));
        QVERIFY(QFileInfo(kept).isDir()); // only the fetcher's own leftovers go
    }

    void aSecondFetchWaitsForTheLockHolder() {
        // Another fetch into the shared folder holds its lock and is part way through its download.
        QVERIFY(QDir().mkpath(m_destination));
        // The lock belongs to this living process, so it isn't stale, and a second QLockFile on
        // the same path can't take it.
        QLockFile holder(QDir(m_destination).filePath(QStringLiteral(".vantrel-fetch.lock")));
        QVERIFY(holder.tryLock(0));
        const QString theirDownload = QDir(m_destination).filePath(QStringLiteral("vantrel-download-0A1B"));
        QFile partial(theirDownload);
        QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write("part") > 0);
        partial.close();

        const QByteArray archive = modelArchive("fresh");
        serve(archive);
        QVERIFY(m_server->start());
        Outcome outcome;
        // Calls the fetcher directly because fetch() would wait for a result that can't come while
        // the lock is held.
        R2ModelFetcher::fetchModel(
            &m_network, R2ModelFetcher::ModelSource::onDownloadHost(m_server->origin(), folderName, sha256(archive)),
            m_destination,
            [&outcome](std::optional<double> fraction, const QString& text) {
                outcome.reports.append({fraction, text});
            },
            QStringLiteral("speech model"), this, {}, [&outcome](Result<void> result) { outcome.result = result; });
        // The first try and two more found the lock held.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.reports.size() >= 3 || outcome.result, 10000);
        QVERIFY(!outcome.result);
        QVERIFY(!outcome.reports.isEmpty());
        for (const auto& report : outcome.reports)
            QCOMPARE(report, std::make_pair(std::optional<double>(),
                                            QStringLiteral("Waiting for another model download to finish…")));
        // Clearing leftovers is allowed only with the lock in hand. Doing it earlier would delete
        // a file that another fetch is still writing.
        QVERIFY(QFileInfo::exists(theirDownload));
        QVERIFY(!QFileInfo::exists(QDir(m_destination).filePath(folderName)));

        // The holder is gone: the waiting fetch takes the lock, clears what it left and fetches.
        holder.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.result.has_value(), 15000);
        QVERIFY2(outcome.result->ok(), qPrintable(outcome.result->error().detail));
        QCOMPARE(readFile(QDir(m_destination).filePath(folderName + QStringLiteral("/model.bin"))),
                 QByteArray("fresh"));
        // Covers the holder's partial download too, which matches the vantrel- pattern and should
        // be gone by now.
        verifyNothingLeftBehind();
    }

    void cancelWhileWaitingForTheLock() {
        QVERIFY(QDir().mkpath(m_destination));
        QLockFile holder(QDir(m_destination).filePath(QStringLiteral(".vantrel-fetch.lock")));
        QVERIFY(holder.tryLock(0));
        serve(modelArchive());
        QVERIFY(m_server->start());
        CancelToken token;
        // Cancels from within the first report. The lambda's copy of the token shares its state
        // with the one passed in, so the fetch sees the cancellation.
        const Outcome outcome = fetch(sha256("x"), {}, token, [token](Outcome&) { token.cancel(); });
        QVERIFY(outcome.result->error().isCancellation());
        // Only the first waiting report: after the cancellation the fetch must not try the lock
        // and report again.
        QCOMPARE(outcome.reports.size(), 1);
        // Unlocking removes the lock file, which verifyNothingLeftBehind() would otherwise count
        // as a leftover.
        holder.unlock();
        verifyNothingLeftBehind();
    }

    void replacesAnExistingCopy() {
        const QString folder = QDir(m_destination).filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        QFile(QDir(folder).filePath(QStringLiteral("stale.bin"))).open(QIODevice::WriteOnly);
        const QByteArray archive = modelArchive("fresh");
        serve(archive);
        QVERIFY(m_server->start());
        const Outcome outcome = fetch(sha256(archive));
        QVERIFY(outcome.result->ok());
        // An exact list shows that the old folder was replaced as a whole. Unpacking over it would
        // have left stale.bin beside the new file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("model.bin")});
        QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("model.bin"))), QByteArray("fresh"));
        verifyNothingLeftBehind();
    }

    void cancelStopsTheTransfer() {
        m_server->serveSlowly(archivePath);
        QVERIFY(m_server->start());
        CancelToken token;
        QElapsedTimer sinceCancel;
        // The digest is arbitrary, because the transfer is cancelled before there is a complete
        // file to check.
        const Outcome outcome = fetch(sha256("x"), {}, token, [token, &sinceCancel](Outcome& progress) {
            // The first report is the 0% one, so the second means that data is flowing. Testing
            // for exactly two starts the timer and cancels only once.
            if (progress.reports.size() == 2) {
                sinceCancel.start();
                token.cancel();
            }
        });
        QVERIFY(!outcome.result->ok());
        QVERIFY(outcome.result->error().isCancellation());
        QVERIFY2(sinceCancel.elapsed() < 1000, "the transfer stopped at once");
        // Leaves room for one report that was already on its way when the token was cancelled.
        QVERIFY(outcome.reports.size() <= 3);
        verifyNothingLeftBehind();
    }

    void stalledTransferTimesOut() {
        m_server->server().Get(archivePath.toStdString(), [](const httplib::Request&, httplib::Response& response) {
            // Announces 1000 bytes but sends none: the provider sleeps for 1500 ms and then gives
            // up. The client gets its headers and after that only silence.
            response.set_content_provider(1000, "application/zip", [](size_t, size_t, httplib::DataSink&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return false;
            });
        });
        QVERIFY(m_server->start());
        R2ModelFetcher::Options options;
        // Well below the server's 1500 ms, so the timeout ends the fetch before the server breaks
        // off the response, which would be a different error.
        options.inactivityTimeoutMs = 300;
        const Outcome outcome = fetch(sha256("x"), options);
        QVERIFY(!outcome.result->ok());
        // A timeout has to read as a failure and not as a cancellation, since nobody asked for the
        // fetch to stop.
        QVERIFY(!outcome.result->error().isCancellation());
        QVERIFY2(outcome.result->error().detail.contains(QStringLiteral("no data")),
                 qPrintable(outcome.result->error().detail));
        verifyNothingLeftBehind();
    }

    void plainHttpElsewhereIsRefused() {
        Outcome outcome;
        // The scheme alone has to cause the refusal, so no server is started and the digest plays
        // no part.
        const auto source = R2ModelFetcher::ModelSource::onDownloadHost(QStringLiteral("http://downloads.example"),
                                                                        folderName, sha256("x"));
        R2ModelFetcher::fetchModel(&m_network, source, m_destination, {}, QStringLiteral("speech model"), this, {},
                                   [&outcome](Result<void> result) { outcome.result = result; });
        QTRY_VERIFY(outcome.result.has_value());
        QVERIFY(!outcome.result->ok());
        QVERIFY(outcome.result->error().detail.contains(QStringLiteral("not https")));
    }
};

// Provides the QCoreApplication whose events QTRY_VERIFY runs while a test waits for network
// replies and callbacks.
QTEST_GUILESS_MAIN(TestR2ModelFetcher)
#include "TestR2ModelFetcher.moc"
