// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "prompts/PromptGalleryService.h"
#include "support/BrokenHttpAnswers.h"
#include "support/LoopbackServer.h"
#include "support/PipeHangGuard.h"
#include "support/RawHttpPeer.h"
#include "support/UntrustedFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <mutex>
#include <tuple>

using namespace vantrel;

namespace {

/// What the loopback download host answers; changed by the tests between loads.
struct HostScript {
    std::mutex mutex;
    std::string pointer;
    int pointerDelayMs = 0;
    std::string catalog;
    int catalogStatus = 200;
    std::string catalogType = "application/json";
    bool pointerDrips = false; ///< answers one blank every 50 ms, without end
    bool catalogDrips = false;
};

/// Answers like a server that never stops sending: one byte every 50 ms, enough for any inactivity time-out
/// (of a type the server does not compress, which would hold the bytes back).
void drip(const test::LoopbackServer& host, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream", [host = &host](size_t, httplib::DataSink& sink) {
        return host->pause(std::chrono::milliseconds(50)) && sink.write(" ", 1);
    });
}

QByteArray catalogJson(const QStringList& titles, int schemaVersion = 1) {
    QByteArray prompts;
    for (const QString& title : titles) {
        if (!prompts.isEmpty())
            prompts += ',';
        prompts +=
            QStringLiteral(R"({"galleryId": "g-%1", "version": 1, "title": "%1", "body": "Rewrite.", "tags": ["t"]})")
                .arg(title)
                .toUtf8();
    }
    return QStringLiteral(R"({"schemaVersion": %1, "generatedAt": "2026-01-01", "prompts": [)")
               .arg(schemaVersion)
               .toUtf8() +
           prompts + "]}";
}

QByteArray incompressibleLetters(qsizetype count) {
    QByteArray letters(count, 'a');
    for (char& letter : letters)
        letter = char('a' + QRandomGenerator::global()->bounded(26));
    return letters;
}

QStringList titles(const QList<GalleryPrompt>& prompts) {
    QStringList result;
    for (const GalleryPrompt& prompt : prompts)
        result.append(prompt.title);
    return result;
}

} // namespace

class TestPromptGalleryService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::LoopbackServer> m_host;
    std::shared_ptr<HostScript> m_script;
    QString m_cachePath;
    int m_run = 0;

    void serve(const QByteArray& pointer, const QByteArray& catalog, int catalogStatus = 200, int pointerDelayMs = 0,
               const char* catalogType = "application/json") {
        std::lock_guard lock(m_script->mutex);
        m_script->pointer = pointer.toStdString();
        m_script->catalog = catalog.toStdString();
        m_script->catalogStatus = catalogStatus;
        m_script->catalogType = catalogStatus == 200 ? catalogType : "text/html";
        m_script->pointerDelayMs = pointerDelayMs;
    }

    QByteArray pointerTo(const QString& url) const {
        return QStringLiteral(R"({"version": 7, "url": "%1"})").arg(url).toUtf8();
    }
    QByteArray goodPointer() const { return pointerTo(m_host->url(QStringLiteral("/catalogs/v7.json")).toString()); }

    void drips(bool pointer, bool catalog) {
        std::lock_guard lock(m_script->mutex);
        m_script->pointerDrips = pointer;
        m_script->catalogDrips = catalog;
    }

    PromptGalleryService::Options options() const {
        PromptGalleryService::Options options;
        options.latestURL = m_host->url(QStringLiteral("/prompts/latest.json"));
        options.cacheFilePath = m_cachePath;
        options.pointerTimeoutMs = 300;
        return options;
    }
    std::unique_ptr<PromptGalleryService> service() const { return std::make_unique<PromptGalleryService>(options()); }

    static void load(PromptGalleryService& gallery) {
        bool done = false;
        gallery.loadGallery([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!gallery.isLoading());
    }

    QByteArray cacheBytes() const {
        QFile file(m_cachePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeCache(const QByteArray& bytes) const {
        QFile file(m_cachePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private Q_SLOTS:
    void init() {
        m_script = std::make_shared<HostScript>();
        m_host = std::make_unique<test::LoopbackServer>();
        test::LoopbackServer* host = m_host.get();
        std::shared_ptr<HostScript> script = m_script;
        m_host->server().Get("/prompts/latest.json",
                             [host, script](const httplib::Request& request, httplib::Response& response) {
                                 host->seen(request);
                                 std::string body;
                                 int delay = 0;
                                 bool drips = false;
                                 {
                                     std::lock_guard lock(script->mutex);
                                     body = script->pointer;
                                     delay = script->pointerDelayMs;
                                     drips = script->pointerDrips;
                                 }
                                 if (delay > 0 && !host->pause(std::chrono::milliseconds(delay)))
                                     return;
                                 if (drips)
                                     return drip(*host, response);
                                 response.set_content(body, "application/json");
                             });
        m_host->server().Get("/catalogs/v7.json",
                             [host, script](const httplib::Request& request, httplib::Response& response) {
                                 host->seen(request);
                                 std::lock_guard lock(script->mutex);
                                 if (script->catalogDrips)
                                     return drip(*host, response);
                                 response.status = script->catalogStatus;
                                 response.set_content(script->catalog, script->catalogType);
                             });
        QVERIFY(m_host->start());
        m_cachePath = m_dir.filePath(QStringLiteral("cache-%1.json").arg(++m_run));
    }
    void cleanup() { m_host.reset(); }

    void liveLoadShowsTheCatalogAndCachesItsBytes() {
        const QByteArray catalog = catalogJson({QStringLiteral("SOAP"), QStringLiteral("Letter")}, 99);
        serve(goodPointer(), catalog);
        auto gallery = service();
        QSignalSpy loading(gallery.get(), &PromptGalleryService::isLoadingChanged);
        load(*gallery);
        QCOMPARE(titles(gallery->prompts()), (QStringList{"SOAP", "Letter"}));
        QCOMPARE(gallery->statusMessage(), std::nullopt);
        QCOMPARE(cacheBytes(), catalog);
        QCOMPARE(loading.count(), 2);
        const auto requests = m_host->seenRequests();
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(requests.front().path, std::string("/prompts/latest.json"));
    }

    // Every failure of the live fetch ends on the cache, whatever the earlier state.
    void failedFetchFallsBackToTheCache_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("loadedBefore");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        using Failure = PromptGalleryService::Failure;
        const QStringList cachedTitles{"Cached"};
        const QStringList earlier{"Earlier"};
        // A host that answered with what is no gallery, or failed, is not said to be unreachable: only a
        // connection that failed is.
        const QString notHttps =
            QStringLiteral("The download host named an address that is not https, so nothing was fetched. Try again "
                           "later.");
        const QString tooLarge = QStringLiteral("The download host sent a larger answer than expected, so it was not "
                                                "read. Try again later.");
        const std::tuple<const char*, Failure, QString> failures[] = {
            {"pointer times out", Failure::unreached, {}},    {"catalog 404 html", Failure::unreadable, {}},
            {"url invalid", Failure::unreadable, {}},         {"url http elsewhere", Failure::failed, notHttps},
            {"url ftp", Failure::failed, notHttps},           {"prompt without tags", Failure::unreadable, {}},
            {"catalog too large", Failure::failed, tooLarge}, {"pointer not json", Failure::unreadable, {}},
            {"nothing listening", Failure::unreached, {}},
        };
        for (const auto& [failure, kind, cause] : failures) {
            QTest::newRow(qPrintable(QStringLiteral("%1, cache").arg(QString::fromLatin1(failure))))
                << QString::fromLatin1(failure) << true << false << cachedTitles
                << PromptGalleryService::offlineMessage(kind, cause);
            QTest::newRow(qPrintable(QStringLiteral("%1, no cache").arg(QString::fromLatin1(failure))))
                << QString::fromLatin1(failure) << false << false << QStringList{}
                << PromptGalleryService::unavailableMessage(kind, cause);
        }
        QTest::newRow("earlier prompts, no cache")
            << QStringLiteral("pointer times out") << false << true << earlier << QString();
        QTest::newRow("earlier prompts, cache") << QStringLiteral("catalog 404 html") << true << true << cachedTitles
                                                << PromptGalleryService::offlineMessage(Failure::unreadable);
    }
    void failedFetchFallsBackToTheCache() {
        QFETCH(QString, failure);
        QFETCH(bool, cached);
        QFETCH(bool, loadedBefore);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        auto gallery = service();
        if (loadedBefore) {
            serve(goodPointer(), catalogJson({QStringLiteral("Earlier")}));
            load(*gallery);
            QFile::remove(m_cachePath);
        }
        const QByteArray cache = catalogJson({QStringLiteral("Cached")});
        if (cached)
            writeCache(cache);

        const QByteArray good = catalogJson({QStringLiteral("Live")});
        if (failure == QLatin1String("pointer times out"))
            serve(goodPointer(), good, 200, 3000);
        else if (failure == QLatin1String("catalog 404 html"))
            serve(goodPointer(), "<html><body>Not Found</body></html>", 404);
        else if (failure == QLatin1String("url invalid"))
            serve(pointerTo(QStringLiteral("not a url")), good);
        else if (failure == QLatin1String("url http elsewhere"))
            serve(pointerTo(QStringLiteral("http://example.com/catalogs/v7.json")), good);
        else if (failure == QLatin1String("url ftp"))
            serve(pointerTo(QStringLiteral("ftp://127.0.0.1/catalogs/v7.json")), good);
        else if (failure == QLatin1String("prompt without tags"))
            serve(goodPointer(),
                  R"({"schemaVersion": 1, "prompts": [{"galleryId": "g", "version": 1, "title": "T", "body": "b"}]})");
        else if (failure == QLatin1String("catalog too large")) // valid JSON, were it read whole
            // A type the server does not compress, which would take it many seconds.
            serve(goodPointer(),
                  R"({"schemaVersion": 1, "generatedAt": ")" + incompressibleLetters(17 * 1024 * 1024) +
                      R"(", "prompts": []})",
                  200, 0, "application/octet-stream");
        else if (failure == QLatin1String("pointer not json"))
            serve("<html></html>", good);
        else if (failure == QLatin1String("nothing listening"))
            m_host.reset();

        load(*gallery);
        QCOMPARE(titles(gallery->prompts()), expected);
        QCOMPARE(gallery->statusMessage().value_or(QString()), message);
        QCOMPARE(cacheBytes(), cached ? cache : QByteArray()); // a failed load never writes the cache
        if (m_host && failure.startsWith(QLatin1String("url"))) {
            for (const auto& request : m_host->seenRequests())
                QCOMPARE(request.path, std::string("/prompts/latest.json"));
        }
    }

    // A host that answered and then failed is named as such; only a connection that failed is the clinician's to
    // check.
    void aHostThatFailsIsNotBlamedOnTheConnection_data() {
        test::addBrokenHttpAnswerRows(
            "message",
            PromptGalleryService::unavailableMessage(
                PromptGalleryService::Failure::failed,
                QStringLiteral("The download host closed the connection without an answer. Try again later.")),
            PromptGalleryService::unavailableMessage(
                PromptGalleryService::Failure::failed,
                QStringLiteral("The download host sent a reply that could not be read. Try again later.")));
    }
    void aHostThatFailsIsNotBlamedOnTheConnection() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, fill);
        QFETCH(QString, message);
        test::RawHttpPeer peer(head, fill);
        PromptGalleryService::Options broken = options();
        broken.latestURL = peer.url(QStringLiteral("/prompts/latest.json"));
        PromptGalleryService gallery(broken);
        load(gallery);
        QCOMPARE(gallery.statusMessage().value_or(QString()), message);
    }

    // A cache that must not be read is no cache: nothing blocks, nothing of it is shown, it is left as it is.
    void anUntrustedCacheIsNotRead_data() { test::addUntrustedFileRows(); }
    void anUntrustedCacheIsNotRead() {
        QFETCH(test::UntrustedFile, untrusted);
        if (test::needsRoot(untrusted) && ::geteuid() != 0)
            QSKIP("another user's file needs root");
        test::makeUntrusted(untrusted, m_cachePath, catalogJson({QStringLiteral("Cached")}), 16 * 1024 * 1024);
        const QString before = test::fileState(m_cachePath);
        serve("<html></html>", catalogJson({QStringLiteral("Live")}));
        auto gallery = service();
        test::PipeHangGuard guard(m_cachePath);
        load(*gallery);
        QVERIFY2(!guard.stop(), "the gallery waited on the pipe");
        QCOMPARE(titles(gallery->prompts()), QStringList{});
        QCOMPARE(gallery->statusMessage(),
                 PromptGalleryService::unavailableMessage(PromptGalleryService::Failure::unreadable));
        QCOMPARE(test::fileState(m_cachePath), before);
    }

    void aLoadWhileOneRunsJoinsIt() {
        serve(goodPointer(), catalogJson({QStringLiteral("One")}), 200, 150);
        auto gallery = service();
        int firstDone = 0;
        int secondDone = 0;
        gallery->loadGallery([&] { ++firstDone; });
        QVERIFY(gallery->isLoading());
        gallery->loadGallery([&] {
            ++secondDone;
            QVERIFY(!gallery->isLoading());
        });
        QTRY_COMPARE_WITH_TIMEOUT(secondDone, 1, 10000);
        QCOMPARE(firstDone, 1);
        QCOMPARE(titles(gallery->prompts()), QStringList{"One"});
        QCOMPARE(m_host->seenRequests().size(), size_t(2)); // one pointer, one catalog
        load(*gallery);                                     // a later call starts a fresh load
        QCOMPARE(m_host->seenRequests().size(), size_t(4));
    }

    // A server that keeps sending never trips the inactivity time-out: the deadline ends the fetch.
    void aDrippingServerIsCutOffByTheDeadline_data() {
        QTest::addColumn<bool>("pointer");
        QTest::addColumn<bool>("catalog");
        QTest::newRow("pointer drips") << true << false;
        QTest::newRow("catalog drips") << false << true;
    }
    void aDrippingServerIsCutOffByTheDeadline() {
        QFETCH(bool, pointer);
        QFETCH(bool, catalog);
        const QByteArray cache = catalogJson({QStringLiteral("Cached")});
        writeCache(cache);
        serve(goodPointer(), catalogJson({QStringLiteral("Live")}));
        drips(pointer, catalog);
        PromptGalleryService::Options limited = options();
        limited.pointerDeadlineMs = 800;
        limited.catalogDeadlineMs = 800;
        PromptGalleryService gallery(limited);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("live fetch failed \\(no complete answer "
                                                                             "within 800 ms\\)")));
        load(gallery);
        QCOMPARE(titles(gallery.prompts()), QStringList{"Cached"});
        QCOMPARE(gallery.statusMessage(), PromptGalleryService::offlineMessage());
        QCOMPARE(cacheBytes(), cache);
    }

    // A load that has run too long does not hold the next one: that one stops it and starts afresh.
    void aNewLoadReplacesAStuckOne() {
        serve(goodPointer(), catalogJson({QStringLiteral("Live")}));
        drips(false, true);
        PromptGalleryService::Options quick = options();
        quick.replaceAfterMs = 300;
        PromptGalleryService gallery(quick);
        int firstDone = 0;
        int secondDone = 0;
        gallery.loadGallery([&] { ++firstDone; });
        QTRY_COMPARE(m_host->seenRequests().size(), size_t(2)); // the catalog is dripping
        QTest::qWait(quick.replaceAfterMs + 50);                // past the time after which a load counts as stuck
        QVERIFY(gallery.isLoading());

        drips(false, false);
        gallery.loadGallery([&] { ++secondDone; });
        QTRY_COMPARE_WITH_TIMEOUT(secondDone, 1, 10000);
        QCOMPARE(firstDone, 1); // the caller of the stopped load hears of the one that replaced it
        QVERIFY(!gallery.isLoading());
        QCOMPARE(titles(gallery.prompts()), QStringList{"Live"});
        QCOMPARE(gallery.statusMessage(), std::nullopt);
        QCOMPARE(m_host->seenRequests().size(), size_t(4));
    }

    void statusLineClearsWhenALiveLoadFollowsAFailure() {
        writeCache(catalogJson({QStringLiteral("Cached")}));
        serve("{}", {});
        auto gallery = service();
        load(*gallery);
        QCOMPARE(gallery->statusMessage(),
                 PromptGalleryService::offlineMessage(PromptGalleryService::Failure::unreadable));
        serve(goodPointer(), catalogJson({QStringLiteral("Live")}));
        QSignalSpy status(gallery.get(), &PromptGalleryService::statusMessageChanged);
        load(*gallery);
        QCOMPARE(gallery->statusMessage(), std::nullopt);
        QCOMPARE(titles(gallery->prompts()), QStringList{"Live"});
        QCOMPARE(status.count(), 1);
    }

    void latestURLIsOnTheDownloadHost() {
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("s.conf")));
        settings.setValue(SettingsKeys::downloadHost, QStringLiteral("https://host.example"));
        QCOMPARE(PromptGalleryService::latestURL(settings),
                 QUrl(QStringLiteral("https://host.example/prompts/latest.json")));
    }
};

QTEST_GUILESS_MAIN(TestPromptGalleryService)
#include "TestPromptGalleryService.moc"
