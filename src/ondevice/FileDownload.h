// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

/**
 * Downloads one URL straight into a new file ("vantrel-download-<UUID>") in the temporary folder or the
 * one the options name, on the GUI thread, read through a BoundedReply. Only https is fetched, except from the
 * loopback host (local test servers). The transfer fails when fewer than `minimumBytesPerSecond` arrive in an
 * `inactivityTimeoutMs` period, however long it runs in total, and the moment more bytes arrive or are declared than
 * expected: `maxBytes`, or the declared length when that is smaller. Redirects to https are followed, so the
 * request carries no secret. A download whose context is destroyed before it ends (the application quits) stops
 * and removes its partial file right then.
 */
class FileDownload {
public:
    struct Options {
        int inactivityTimeoutMs = 60'000;
        /// The slowest rate a download may keep for a whole inactivity period.
        qint64 minimumBytesPerSecond = 4000;
        /// Where the file is written; the temporary folder when empty.
        QString folder;
        /// The most bytes the file may have (its pinned size); 0 when only a declared length bounds it.
        qint64 maxBytes = 0;
    };
    static constexpr QLatin1StringView filePrefix{"vantrel-download-"};
    struct Downloaded {
        QString path;
        /// Response headers of the final (redirected-to) answer, names in lower case.
        QHash<QByteArray, QByteArray> headers;
    };
    /// Bytes so far, and the expected total, or -1 when the server gave none (the bytes still count as progress).
    using Progress = std::function<void(qint64 received, qint64 total)>;
    /// A status outside 200…299; the file is removed.
    using HttpStatusError = std::function<Error(int status)>;

    /**
     * Starts the download; `done` runs later on `context`'s thread, once. `httpStatusError` builds the error
     * for an unsuccessful status. On cancellation the transfer stops at once and `done` gets
     * Error::cancelled(). Every failure removes the partial file.
     */
    static void start(QNetworkAccessManager* network, const QUrl& url, const Options& options, QObject* context,
                      const CancelToken& token, Progress progress, HttpStatusError httpStatusError,
                      std::function<void(Result<Downloaded>)> done);

    /// https, or http to 127.0.0.1, ::1 or localhost.
    static bool isAllowedUrl(const QUrl& url);
};

} // namespace vantrel
