// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Log.h"
#include "core/Observable.h"
#include "core/Result.h"
#include "prompts/GalleryPrompt.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

VANTREL_DECLARE_LOG_CATEGORY(lcPromptGallery)

namespace vantrel {

class Settings;

/**
 * The community prompt gallery: a pointer file on the download host names the current catalog, whose prompts
 * the gallery sheet lists. The bytes of the last catalog that downloaded and decoded are kept in a cache
 * file and shown when the gallery cannot be fetched. The cache is read only when it is a trusted regular
 * file (RegularFile) no larger than a catalog may be: a pipe in its place would hold the window for ever.
 *
 * A catalog URL that is neither https nor http to a loopback address is not fetched; the load then takes the
 * cache path like any other failure. Each fetch has a deadline for its whole transfer, so a server that
 * drips bytes cannot hold a load for ever. One load runs at a time: a call made while one runs waits for it,
 * unless that one has run longer than `replaceAfterMs`: it is then stopped and replaced by a fresh load,
 * which every waiting caller waits for.
 *
 * GUI thread only.
 */
class PromptGalleryService : public ObservableObject {
    Q_OBJECT

public:
    struct Options {
        QUrl latestURL;                ///< the pointer file
        QString cacheFilePath;         ///< where the last good catalog is kept
        int pointerTimeoutMs = 60'000; ///< without data
        int catalogTimeoutMs = 60'000;
        int pointerDeadlineMs = 60'000; ///< for the whole transfer
        int catalogDeadlineMs = 300'000;
        int replaceAfterMs = 10'000;
    };

    /// The one service of the application: the configured download host, the cache in the application-support folder.
    static PromptGalleryService& shared();
    /// "/prompts/latest.json" on the download host of `settings`.
    static QUrl latestURL(const Settings& settings);
    /// "prompt-gallery-cache.json" in the application-support folder.
    static QString defaultCacheFilePath();

    /// How the gallery failed: the download host was not reached, it answered with what is no gallery
    /// (an error page, a sign-in page, a broken file), or it or a proxy on the way failed as `cause` says.
    enum class Failure { unreached, unreadable, failed };

    /// Over the cached prompts.
    static QString offlineMessage(Failure failure = Failure::unreached, const QString& cause = {});
    /// When there are no prompts to show.
    static QString unavailableMessage(Failure failure = Failure::unreached, const QString& cause = {});

    explicit PromptGalleryService(Options options, QObject* parent = nullptr);
    ~PromptGalleryService() override;

    const QList<GalleryPrompt>& prompts() const { return m_prompts; }
    bool isLoading() const { return m_isLoading; }
    /// Where the shown prompts came from, or why there are none; none after a live load.
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }

    /// Fetches the gallery, else falls back to the cache; never fails. `done` runs when the load has ended,
    /// the running one when there is one.
    void loadGallery(std::function<void()> done = {});

Q_SIGNALS:
    void promptsChanged();
    void isLoadingChanged();
    void statusMessageChanged();

private:
    void startLoad();
    void fetchCatalog(const QUrl& url, qint64 pointerVersion);
    void fallBackToCache(Failure failure, const QString& reason, const QString& cause = {});
    /// Falls back for a fetch that brought no body.
    void fetchFailed(const Error& error, bool connectionFault);
    void finish();

    Options m_options;
    QNetworkAccessManager* m_network;
    QList<GalleryPrompt> m_prompts;
    bool m_isLoading = false;
    std::optional<QString> m_statusMessage;
    QList<std::function<void()>> m_waiting;
    QObject* m_load = nullptr; ///< the running load's fetches end with it (a child; none between loads)
    QElapsedTimer m_loadStarted;
};

} // namespace vantrel
