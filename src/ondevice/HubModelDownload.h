// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "ondevice/FileDownload.h"
#include "ondevice/HubFile.h"

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace vantrel {

/**
 * Downloads a model file from the model hub, pinned to the configured revision, and puts it into
 * the model folder only after its SHA-256 matched: the configured digest, or else the digest the hub declares
 * for the file ("X-Linked-Etag" or "ETag" of its answer to a HEAD request, which is the redirect to the file's
 * storage; else of the download's final answer). With neither, the download is refused.
 */
class HubModelDownload {
public:
    /**
     * Fetches `file` into `modelFolder`/`fileName` (the folder is created when missing); `done` runs on
     * `context`'s thread with the file's path, or an error (Error::cancelled() when cancelled); a refused
     * or failed download leaves no file behind. `verifying` is called once the bytes are in.
     */
    static void fetch(QNetworkAccessManager* network, const HubFile& file, const QString& modelFolder,
                      const QString& fileName, FileDownload::Progress progress, std::function<void()> verifying,
                      QObject* context, const CancelToken& token, std::function<void(Result<QString>)> done);

    /// The SHA-256 that answer headers (names in lower case) declare for a file; empty when they declare none.
    static QString declaredDigest(const QHash<QByteArray, QByteArray>& headers);
};

} // namespace vantrel
