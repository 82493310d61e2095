// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptGalleryService.h"

#include "core/BoundedNetwork.h"
#include "core/RegularFile.h"
#include "core/Settings.h"
#include "prompts/BoundedFetch.h"
#include "prompts/GalleryFiles.h"
#include "resources/AppIconLocator.h"

#include <QDir>
#include <QSaveFile>

// Loads the community prompts in two fetches, a small pointer file and then the catalog it names,
// and turns to a cache file when either step fails. loadGallery queues the caller and starts a
// load unless a recent one is running; finish ends the load and runs the queued callbacks. The
// object in m_load is the context of both fetches, so deleting it stops a load at whichever step
// it has reached. Prompts and status are set before finish runs, so the callbacks see the outcome
// in place.
VANTREL_LOG_CATEGORY(lcPromptGallery, "PromptGallery")

namespace vantrel {

namespace {

constexpr qint64 maxPointerBytes = 64 * 1024;
constexpr qint64 maxCatalogBytes = 16 * 1024 * 1024;

void writeCache(const QString& path, const QByteArray& bytes) {
    // A cache that cannot be written only means the next offline start shows less; nothing to report.
    QSaveFile file(path);
    // QSaveFile replaces the old file only on commit, so a failed open or a short write leaves the
    // last good catalog as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

} // namespace

// Created on first use and never deleted. The download host is read from the settings at that
// moment, so a later change of the setting does not reach this instance.
PromptGalleryService& PromptGalleryService::shared() {
    static PromptGalleryService* service =
        new PromptGalleryService({latestURL(Settings::shared()), defaultCacheFilePath()});
    return *service;
}

QUrl PromptGalleryService::latestURL(const Settings& settings) {
    QUrl url(settings.value(SettingsKeys::downloadHost));
    url.setPath(QStringLiteral("/prompts/latest.json"));
    return url;
}

QString PromptGalleryService::defaultCacheFilePath() {
    return QDir(appSupportDirectory()).filePath(QStringLiteral("prompt-gallery-cache.json"));
}

// The cause appears only for Failure::failed and is appended as it comes, so it has to read as
// full sentences.
QString PromptGalleryService::offlineMessage(Failure failure, const QString& cause) {
    if (failure == Failure::failed)
        return QStringLiteral("Showing the last downloaded gallery. ") + cause;
    if (failure == Failure::unreadable)
        return QStringLiteral("Showing the last downloaded gallery \u2014 the download host's answer could not be "
                              "read.");
    return QStringLiteral("Showing the last downloaded gallery \u2014 you're offline or the server is unreachable.");
}

QString PromptGalleryService::unavailableMessage(Failure failure, const QString& cause) {
    if (failure == Failure::failed)
        return QStringLiteral("Couldn't load the prompt gallery. ") + cause;
    if (failure == Failure::unreadable)
        return QStringLiteral("Couldn't load the prompt gallery: the download host's answer could not be read. Try "
                              "again later.");
    return QStringLiteral("Couldn't load the prompt gallery. Check your connection and try again.");
}

PromptGalleryService::PromptGalleryService(Options options, QObject* parent)
    : ObservableObject(parent), m_options(std::move(options)), m_network(new BoundedNetwork(this)) {}

PromptGalleryService::~PromptGalleryService() = default;

void PromptGalleryService::loadGallery(std::function<void()> done) {
    if (done)
        m_waiting.append(std::move(done));
    // With the default of 10,000 ms, a call 4 s into a load joins it, while a call 12 s in falls
    // through and replaces it.
    if (m_load && !m_loadStarted.hasExpired(m_options.replaceAfterMs))
        return;
    if (m_load)
        qCWarning(lcPromptGallery, "Prompt gallery: the load under way ran for %lld ms; starting a new one",
                  static_cast<long long>(m_loadStarted.elapsed()));
    startLoad();
}

// Leaves m_waiting alone, so callers of a replaced load are answered by the new one. The status is
// cleared up front, so a live load ends without a message.
void PromptGalleryService::startLoad() {
    delete m_load; // stops the fetch under way; its answer no longer comes
    m_load = new QObject(this);
    m_loadStarted.start();
    setField(m_isLoading, true, &PromptGalleryService::isLoadingChanged);
    setField(m_statusMessage, std::nullopt, &PromptGalleryService::statusMessageChanged);
    BoundedFetch::Options pointer;
    pointer.inactivityTimeoutMs = m_options.pointerTimeoutMs;
    pointer.maxBytes = maxPointerBytes;
    pointer.networkOnly = true;
    pointer.deadlineMs = m_options.pointerDeadlineMs;
    BoundedFetch::get(
        m_network, m_options.latestURL, pointer, m_load, [this](Result<QByteArray> fetched, bool connectionFault) {
            if (!fetched)
                return fetchFailed(fetched.error(), connectionFault);
            const std::optional<GalleryPointer> decoded = GalleryPointer::decode(fetched.value());
            if (!decoded) {
                fallBackToCache(Failure::unreadable, QStringLiteral("the pointer file could not be read"));
                return;
            }
            // Strict parsing rejects malformed text instead of repairing it. A scheme and a host
            // are both required: "catalog.json" is relative, so it ends in the cache path.
            const QUrl url(decoded->url, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
                fallBackToCache(Failure::unreadable, QStringLiteral("the pointer names no valid catalog URL"));
                return;
            }
            fetchCatalog(url, decoded->version);
        });
}

void PromptGalleryService::fetchCatalog(const QUrl& url, qint64 pointerVersion) {
    BoundedFetch::Options catalog;
    catalog.inactivityTimeoutMs = m_options.catalogTimeoutMs;
    catalog.maxBytes = maxCatalogBytes;
    catalog.deadlineMs = m_options.catalogDeadlineMs;
    BoundedFetch::get(
        m_network, url, catalog, m_load, [this, pointerVersion](Result<QByteArray> fetched, bool connectionFault) {
            if (!fetched)
                return fetchFailed(fetched.error(), connectionFault);
            std::optional<GalleryCatalog> decoded = GalleryCatalog::decode(fetched.value());
            if (!decoded) {
                fallBackToCache(Failure::unreadable, QStringLiteral("the catalog could not be read"));
                return;
            }
            // Counted first, because the next step moves the list out of the decoded catalog.
            const qsizetype count = decoded->prompts.size();
            setField(m_prompts, std::move(decoded->prompts), &PromptGalleryService::promptsChanged);
            // Stored as received and only after decoding, so an unreadable answer does not replace
            // a good cache.
            writeCache(m_options.cacheFilePath, fetched.value());
            qCInfo(lcPromptGallery, "Prompt gallery: loaded %lld prompt(s) from the download host (catalog v%lld)",
                   static_cast<long long>(count), static_cast<long long>(pointerVersion));
            finish();
        });
}

void PromptGalleryService::fetchFailed(const Error& error, bool connectionFault) {
    // Only a failure of the connection asks the clinician to check it; a host or proxy that failed is named.
    if (connectionFault)
        return fallBackToCache(Failure::unreached, error.detail);
    fallBackToCache(Failure::failed, error.detail, error.message + QStringLiteral(" Try again later."));
}

// Ends the load in one of three ways. A cache that decodes replaces the prompts and sets the
// offline message. Without one, prompts already in memory stay and no message is set; if there are
// none, the unavailable message is set.
void PromptGalleryService::fallBackToCache(Failure failure, const QString& reason, const QString& cause) {
    qCWarning(lcPromptGallery, "Prompt gallery: live fetch failed (%s); trying cache", qUtf8Printable(reason));
    const RegularFile::Contents file = RegularFile::read(m_options.cacheFilePath, maxCatalogBytes);
    if (file.readError)
        qCWarning(lcPromptGallery, "Prompt gallery: the cache cannot be read (%s)", qUtf8Printable(*file.readError));
    std::optional<GalleryCatalog> cached;
    if (file.exists && !file.readError)
        cached = GalleryCatalog::decode(file.bytes);
    if (cached) {
        setField(m_prompts, std::move(cached->prompts), &PromptGalleryService::promptsChanged);
        setField(m_statusMessage, offlineMessage(failure, cause), &PromptGalleryService::statusMessageChanged);
    } else if (m_prompts.isEmpty()) {
        setField(m_statusMessage, unavailableMessage(failure, cause), &PromptGalleryService::statusMessageChanged);
    }
    finish();
}

// Needs m_load to be set, so it runs once per load. m_load and the loading flag are reset before
// the callbacks, so a callback that calls loadGallery starts a new load instead of joining the
// ended one.
void PromptGalleryService::finish() {
    // Called from the load's last answer, which still runs: the context goes once it has returned.
    std::exchange(m_load, nullptr)->deleteLater();
    setField(m_isLoading, false, &PromptGalleryService::isLoadingChanged);
    // Emptied before the loop, so a callback queued while it runs goes to the next load and does
    // not disturb the iteration.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& done : waiting)
        done();
}

} // namespace vantrel
