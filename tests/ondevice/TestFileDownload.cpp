// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"
#include "ondevice/FileDownload.h"
#include "ondevice/R2ModelFetcher.h"
#include "support/BrokenHttpAnswers.h"
#include "support/LoopbackServer.h"
#include "support/PeakResident.h"
#include "support/RawHttpPeer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <httplib.h>
#include <memory>
#include <optional>

using namespace vantrel;
using vantrel::test::LoopbackServer;

namespace {

// 1 MiB, 1,048,576 bytes: the size of the file served at "/file" and the limit that hostileServers
// sets.
constexpr qint64 pinned = 1 << 20;

/// Answers with `status` (and the header `challenge`, unless empty) and blocks of 64 KiB as fast as the client
/// takes them, declaring `declared` bytes (none when 0), until the server stops.
void serveEndlessly(LoopbackServer& server, const std::string& path, int status, size_t declared,
                    const std::string& challenge = {}) {
    // The handlers run after this function has returned, so they capture this pointer and copies
    // of the other arguments, not references to the parameters.
    LoopbackServer* host = &server;
    server.server().Get(
        path, [host, status, declared, challenge](const httplib::Request& request, httplib::Response& response) {
            host->seen(request);
            response.status = status;
            if (!challenge.empty())
                response.set_header(challenge, "Basic realm=\"models\"");
            // The position is ignored, as all blocks are alike. Sixteen blocks make up the pinned
            // size, so a client that holds to it has to stop by the seventeenth. When pause()
            // reports that the server is stopping, the provider returns false and the answer ends.
            const auto provide = [host](size_t, httplib::DataSink& sink) {
                const std::string block(65536, 'x');
                return host->pause(std::chrono::milliseconds(0)) && sink.write(block.data(), block.size());
            };
            // With a declared size the answer carries its length up front; without one it is sent
            // in chunks, and the client learns the size only by reading.
            if (declared > 0)
                response.set_content_provider(
                    declared, "application/octet-stream",
                    [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
            else
                response.set_chunked_content_provider("application/octet-stream", provide);
        });
}

} // namespace

// Runs real downloads against loopback servers inside the test process. Each test function, and
// each row of its table, gets fresh servers from init(); cleanup() then stops them and checks that
// no downloaded file is left. A test whose download succeeds must therefore remove the file
// itself, while one that expects a failure leaves that check to cleanup().
class TestFileDownload : public QObject {
    Q_OBJECT

    BoundedNetwork m_network;
    // The server that downloads are addressed to. m_elsewhere plays the second host, and the
    // requests it records show whether a redirect was followed there.
    std::unique_ptr<LoopbackServer> m_host;
    std::unique_ptr<LoopbackServer> m_elsewhere;

    // Finds downloads by the prefix of their file names, complete or partial alike, in the folder
    // that initTestCase() sets up.
    static QStringList leftovers() {
        return QDir(QDir::tempPath()).entryList({FileDownload::filePrefix + QStringLiteral("*")}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase() {
        // Downloads land in the test's own temporary folder, so a partial file left behind is seen.
        const QString temporary = test::useIsolatedTemporaryFolder();
        QVERIFY(!temporary.isEmpty());
        // leftovers() looks in QDir::tempPath(); if that pointed elsewhere, the checks for files
        // left behind would prove nothing.
        QCOMPARE(QDir::tempPath(), temporary);
    }

    // Qt Test calls this before every test function and again for every row of a table, so no
    // recorded request carries over.
    void init() {
        m_host = std::make_unique<LoopbackServer>();
        m_elsewhere = std::make_unique<LoopbackServer>();
        const std::string file(pinned, 'm');
        for (LoopbackServer* server : {m_host.get(), m_elsewhere.get()}) {
            // The contents are captured by value because the local string is gone when init()
            // returns, before any request arrives.
            server->server().Get("/file", [server, file](const httplib::Request& request, httplib::Response& response) {
                server->seen(request);
                response.set_content(file, "application/octet-stream");
            });
        }
        m_host->server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/file", 302);
        });
        // Plain http to another host: what an https download is never sent on to.
        m_host->server().Get("/insecure", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://downloads.example/file", 302);
        });
        // The address is put together when a request arrives, as the second server is not started
        // until the end of init().
        LoopbackServer* elsewhere = m_elsewhere.get();
        m_host->server().Get("/away", [elsewhere](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(elsewhere->url(QStringLiteral("/file")).toString().toStdString(), 307);
        });
        // A declared size of 0 means that no length is sent.
        serveEndlessly(*m_host, "/endless", 200, 0);
        // 50 MiB, fifty times the pinned size and exactly 800 blocks, so whole blocks fit the
        // declared length.
        serveEndlessly(*m_host, "/declared-longer", 200, size_t(50) << 20);
        serveEndlessly(*m_host, "/endless-error", 500, 0);
        // 401 and 407 are served both with and without their challenge header, since a network
        // library may treat a sign-in answer with a challenge differently from a plain error.
        serveEndlessly(*m_host, "/signin", 401, 0, "WWW-Authenticate");
        serveEndlessly(*m_host, "/bare-signin", 401, 0);
        serveEndlessly(*m_host, "/proxy-signin", 407, 0, "Proxy-Authenticate");
        serveEndlessly(*m_host, "/bare-proxy-signin", 407, 0);
        // A valid file of 20 bytes, one byte every 100 ms.
        LoopbackServer* host = m_host.get();
        m_host->server().Get("/drip", [host](const httplib::Request&, httplib::Response& response) {
            // The length of 20 is declared, so the client can tell when the file is complete,
            // about two seconds after it starts.
            response.set_content_provider(20, "application/octet-stream",
                                          [host](size_t, size_t, httplib::DataSink& sink) {
                                              return host->pause(std::chrono::milliseconds(100)) && sink.write("d", 1);
                                          });
        });
        m_host->serveSlowly(QStringLiteral("/slow"));
        // Both servers start once their routes are in place.
        QVERIFY(m_host->start());
        QVERIFY(m_elsewhere->start());
    }

    // Runs after each row, also after a failed one. The servers go first, so nothing is still
    // being sent when the folder is checked.
    void cleanup() {
        m_host.reset();
        m_elsewhere.reset();
        QCOMPARE(leftovers(), QStringList());
    }

    // A model download carries no secret, so it may follow the hub's redirect to its storage; whatever the
    // server sends, no more than the pinned bytes are written or held, and a failure keeps no file.
    void hostileServers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure"); // empty: the pinned file arrives whole
        QTest::addColumn<int>("requestsElsewhere");
        // The size in the message is formatted by the same function that the fetcher offers, so
        // the row does not repeat its format.
        const QString tooLong = QStringLiteral("The server sent more than the expected %1, so the download was stopped "
                                               "and nothing of it was kept. Try again later.")
                                    .arg(R2ModelFetcher::byteCountText(pinned));
        QTest::newRow("plain") << QStringLiteral("/file") << QString() << 0;
        QTest::newRow("redirect within the origin") << QStringLiteral("/moved") << QString() << 0;
        // Exactly one request must reach the second server: the redirect is followed, and followed
        // once.
        QTest::newRow("redirect to another host") << QStringLiteral("/away") << QString() << 1;
        // No length is announced, so the excess can only be noticed while the body is being read.
        QTest::newRow("past the pinned size, no length") << QStringLiteral("/endless") << tooLong << 0;
        // Here the announced length already exceeds the limit, and the outcome must be the same
        // message.
        QTest::newRow("declared longer than pinned") << QStringLiteral("/declared-longer") << tooLong << 0;
        // The message names the server that was asked, not the address it redirected to.
        QTest::newRow("redirect to plain http elsewhere")
            << QStringLiteral("/insecure")
            << QStringLiteral("The download from 127.0.0.1 was redirected to an address that is not https, so it was "
                              "refused and nothing was downloaded. Check the download address in the settings, or "
                              "try again later.")
            << 0;
        // The body has no end, so the failure has to be reported from the status without waiting
        // for the rest.
        QTest::newRow("endless error body") << QStringLiteral("/endless-error") << QStringLiteral("HTTP 500") << 0;
        QTest::newRow("endless 401 body") << QStringLiteral("/signin") << QStringLiteral("HTTP 401") << 0;
        QTest::newRow("endless 401 body without challenge")
            << QStringLiteral("/bare-signin") << QStringLiteral("HTTP 401") << 0;
        QTest::newRow("endless 407 body") << QStringLiteral("/proxy-signin") << QStringLiteral("HTTP 407") << 0;
        QTest::newRow("endless 407 body without challenge")
            << QStringLiteral("/bare-proxy-signin") << QStringLiteral("HTTP 407") << 0;
    }
    void hostileServers() {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        QFETCH(int, requestsElsewhere);
        // Created before the download starts, so the growth read later includes it. The servers
        // run in the same process, so their memory counts as well.
        const test::PeakResident memory;
        QElapsedTimer clock;
        clock.start();
        // Stays empty until the completion callback has run, which makes it the signal to wait
        // for.
        std::optional<Result<FileDownload::Downloaded>> outcome;
        FileDownload::Options options;
        options.maxBytes = pinned;
        CancelToken token;
        // The status callback turns an HTTP error into the short text that the rows expect, such
        // as "HTTP 500".
        FileDownload::start(
            &m_network, m_host->url(path), options, this, token, {},
            [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
            [&outcome](Result<FileDownload::Downloaded> result) { outcome = std::move(result); });
        // Keeps the event loop running while it waits, which the download needs in order to
        // proceed.
        const bool settled = QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 10000);
        if (!settled) {
            // The completion callback writes to a local variable, so the download is cancelled and
            // its answer awaited before the test is left; otherwise it could write to a variable
            // that no longer exists.
            token.cancel();
            QTRY_VERIFY(outcome.has_value());
            QFAIL("the download did not stop within 10 s");
        }
        // Stricter than the wait above: a download that settles after, say, seven seconds still
        // fails here.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Allows 64 MiB of growth, far above the 1 MiB file, to leave room for the servers and the
        // libraries.
        QVERIFY2(memory.grownBytes() < (64 << 20), qPrintable(QString::number(memory.grownBytes())));
        QCOMPARE(int(m_elsewhere->seenRequests().size()), requestsElsewhere);
        for (const LoopbackServer::Request& request : m_elsewhere->seenRequests()) {
            // Credentials and cookies must not travel along to the other host.
            QVERIFY(request.header("Authorization").isEmpty());
            QVERIFY(request.header("Cookie").isEmpty());
        }
        // Rows that expect a failure end here; cleanup() checks that they left no file.
        if (!failure.isEmpty()) {
            QVERIFY(!outcome->ok());
            QCOMPARE(outcome->error().message, failure);
            return;
        }
        // error() is read only if the download failed, whether or not the macro evaluates its
        // message on success.
        QVERIFY2(outcome->ok(), outcome->ok() ? "" : qPrintable(outcome->error().message));
        QFile file(outcome->value().path);
        QCOMPARE(file.size(), pinned);
        // A finished file belongs to the caller. If it stayed, cleanup() would report it as left
        // behind.
        QVERIFY(file.remove());
    }

    // A download that keeps coming, but slower than the floor for a whole period, ends as too slow (inactivity
    // alone never ends it); one as slow but above the floor is left to finish.
    void aDownloadBelowTheFloorEnds_data() {
        QTest::addColumn<qint64>("floor"); // bytes a second; the server sends about 10
        QTest::addColumn<bool>("tooSlow");
        // About 10 bytes a second against a floor of 100, so the download has to be ended.
        QTest::newRow("below the floor") << qint64(100) << true;
        // The same speed is above a floor of 4, so the whole file must arrive.
        QTest::newRow("above the floor") << qint64(4) << false;
    }
    void aDownloadBelowTheFloorEnds() {
        QFETCH(qint64, floor);
        QFETCH(bool, tooSlow);
        std::optional<Result<FileDownload::Downloaded>> outcome;
        FileDownload::Options options;
        // A byte comes every 100 ms, well within this limit, so inactivity cannot be what ends the
        // download; only the floor can.
        options.inactivityTimeoutMs = 500;
        options.minimumBytesPerSecond = floor;
        QElapsedTimer clock;
        clock.start();
        FileDownload::start(
            &m_network, m_host->url(QStringLiteral("/drip")), options, this, CancelToken(), {},
            [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
            [&outcome](Result<FileDownload::Downloaded> result) { outcome = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10'000);

        QCOMPARE(!outcome->ok(), tooSlow);
        if (tooSlow) {
            // Only the beginning of the message is checked, which leaves the rest of its wording
            // free.
            QVERIFY2(outcome->error().message.startsWith(QStringLiteral("The download is too slow")),
                     qPrintable(outcome->error().message));
            // Within the first periods, well before the 2 s the whole file takes.
            QVERIFY2(clock.elapsed() < 1'900, qPrintable(QString::number(clock.elapsed())));
            return;
        }
        // The slow download must be complete, not merely reported as successful.
        QCOMPARE(QFile(outcome->value().path).size(), qint64(20));
        QVERIFY(QFile::remove(outcome->value().path));
    }

    // Only a connection that failed asks the clinician to check it; a server that failed is named as such.
    void aFailedServerIsNotBlamedOnTheConnection_data() {
        // The shared helper adds rows for broken answers, given the two messages expected: one for
        // a connection closed without an answer, one for a reply that cannot be read.
        test::addBrokenHttpAnswerRows("message",
                                      QStringLiteral("The download failed. The server at 127.0.0.1 closed the "
                                                     "connection without an answer. Try again later."),
                                      QStringLiteral("The download failed. The server at 127.0.0.1 sent a reply that "
                                                     "could not be read. Try again later."));
        // The text in the first column is a marker here and is not sent: the test recognises it
        // and closes the peer before downloading.
        QTest::newRow("nothing listening") << QByteArray("nothing listening") << QByteArray()
                                           << QStringLiteral("The download failed. Check the network connection and "
                                                             "try again.");
    }
    void aFailedServerIsNotBlamedOnTheConnection() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, fill);
        QFETCH(QString, message);
        // Held in an optional so that the peer can be closed early while its address stays in use.
        std::optional<test::RawHttpPeer> peer(std::in_place, head, fill);
        // The address must be taken while the peer exists. Once it is closed, nothing listens on
        // that port and the connection itself fails.
        const QUrl url = peer->url(QStringLiteral("/model.bin"));
        if (head == "nothing listening")
            peer.reset();
        std::optional<Result<FileDownload::Downloaded>> outcome;
        FileDownload::start(
            &m_network, url, {}, this, CancelToken(), {},
            [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
            [&outcome](Result<FileDownload::Downloaded> result) { outcome = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10'000);
        QVERIFY(!outcome->ok());
        QCOMPARE(outcome->error().message, message);
    }

    // The application quits while a download runs: its context goes, and the partial file with it, before any
    // more events run.
    void aDownloadEndsWithItsContext() {
        // Owned separately from the test object, so it can be destroyed in the middle of the
        // download.
        auto context = std::make_unique<QObject>();
        bool answered = false;
        FileDownload::start(
            &m_network, m_host->url(QStringLiteral("/slow")), {}, context.get(), CancelToken(), {},
            [](int status) { return Error::failure(QStringLiteral("HTTP %1").arg(status)); },
            [&answered](Result<FileDownload::Downloaded>) { answered = true; });
        // Waits until the partial file exists and holds some bytes; otherwise the check after the
        // reset could pass with nothing to remove. The emptiness test comes first because front()
        // needs an element.
        QTRY_VERIFY(!leftovers().isEmpty() && QFileInfo(QDir::temp().filePath(leftovers().front())).size() > 0);

        context.reset();

        // No events are processed between the reset and this line, so the file must be removed
        // while the context is being destroyed, not by a later event.
        QCOMPARE(leftovers(), QStringList());
        // The completion callback must not run for a context that is gone.
        QVERIFY(!answered);
    }
};

QTEST_GUILESS_MAIN(TestFileDownload)
#include "TestFileDownload.moc"
