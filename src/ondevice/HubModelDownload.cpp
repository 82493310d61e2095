// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/HubModelDownload.h"

#include "ondevice/FileDigest.h"
#include "ondevice/R2ModelFetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <cstdio>
#include <optional>

namespace vantrel {

namespace {

// Brings a model file from the hub into the model folder, and gives it its final name only after
// its digest matched. fetch() checks address and disk space, asks the hub for a digest with a HEAD
// request when none is configured, and then downloads to the temporary folder. The finished file
// goes to placeVerified() on a worker, which moves, hashes and renames it. The cancel token is
// passed through all these stages, and each failure is handed to the same final callback.
Error checksumMismatch(const QString& noun) {
    return Error::failure(QStringLiteral("The downloaded %1 failed its checksum, so it wasn't used. Retry; if it fails "
                                         "again, the configured download or digest is wrong.")
                              .arg(noun),
                          QStringLiteral("hub checksumMismatch"));
}

// The free space of the folder, or of its nearest existing parent; -1 when unknown.
qint64 freeBytes(const QString& folder) {
    QDir existing(folder);
    // The model folder may not exist yet: for /data/models/x with only /data present, the walk
    // ends at /data and measures its volume.
    while (!existing.exists() && !existing.isRoot())
        existing.setPath(QFileInfo(existing.absolutePath()).path());
    const QStorageInfo storage(existing.absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// The download lands in the temporary folder and is then moved next to the model: both need the room.
std::optional<Error> lackOfSpace(const QString& modelFolder, const HubFile& file) {
    // Without a configured size there is nothing to compare, so the download goes ahead.
    if (file.size <= 0)
        return std::nullopt;
    for (const QString& folder : {QDir::tempPath(), modelFolder}) {
        const qint64 available = freeBytes(folder);
        // An unknown amount (-1) doesn't stop the download; only a known shortage does.
        if (available >= 0 && available < file.size)
            return Error::failure(
                QStringLiteral("There isn't enough free disk space for the %1 (it needs %2, %3 is "
                               "free). Free some space, then retry.")
                    .arg(file.noun, R2ModelFetcher::byteCountText(file.size), R2ModelFetcher::byteCountText(available)),
                QStringLiteral("%1 bytes free in %2").arg(available).arg(folder));
    }
    return std::nullopt;
}

// Moves the downloaded file next to its final place, proves it there and renames it into place, so that the
// bytes checked are the bytes loaded and a failure leaves nothing behind.
Result<QString> placeVerified(const QString& downloaded, const QString& modelFolder, const QString& fileName,
                              const HubFile& file, const QString& expectedDigest, const std::atomic_bool* cancelled) {
    if (!QDir().mkpath(modelFolder)) {
        QFile::remove(downloaded);
        return Error::failure(QStringLiteral("The model folder could not be created."),
                              QStringLiteral("cannot create %1").arg(modelFolder));
    }
    // "m.gguf" becomes ".m.gguf.part-<UUID>": the UUID keeps two attempts apart, and since the
    // name doesn't end in ".gguf", LocalModelLoader doesn't take an unproven file for a model.
    const QString partial =
        QDir(modelFolder)
            .filePath(QStringLiteral(".%1.part-%2").arg(fileName, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // QFile::rename() falls back to copying when the temporary folder is on another file system,
    // which the plain rename further down can't do. That is why the file first moves into the
    // model folder under a passing name.
    if (!QFile::rename(downloaded, partial)) {
        QFile::remove(downloaded);
        return Error::failure(QStringLiteral("The %1 could not be put in place.").arg(file.noun),
                              QStringLiteral("cannot move the download into %1").arg(modelFolder));
    }
    const Result<QString> digest = FileDigest::sha256Hex(partial, cancelled);
    // Chosen before the comparison and returned only if it fails. A read error or a cancel keeps
    // its own error instead of being reported as a wrong checksum.
    const Error failure = !digest ? digest.error() : checksumMismatch(file.noun);
    if (!digest || digest.value() != expectedDigest || (file.size > 0 && QFile(partial).size() != file.size)) {
        QFile::remove(partial);
        return failure;
    }
    const QString target = QDir(modelFolder).filePath(fileName);
    // rename(2) replaces an incomplete older file in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return Error::failure(QStringLiteral("The %1 could not be put in place.").arg(file.noun),
                              QStringLiteral("cannot rename into %1").arg(target));
    }
    return target;
}

} // namespace

// Tries the linked tag before the plain one and takes the first that is a SHA-256 in form. Quotes,
// a weak mark and upper case are removed first, so W/"AB12…" is tested as ab12…. A missing header
// reads as empty and fails the pattern, as does a tag of another kind, and the next name gets its
// turn.
QString HubModelDownload::declaredDigest(const QHash<QByteArray, QByteArray>& headers) {
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    for (const char* name : {"x-linked-etag", "etag"}) {
        QString value = QString::fromLatin1(headers.value(name)).trimmed().toLower();
        if (value.startsWith(QLatin1String("w/")))
            value.remove(0, 2);
        value.remove(QLatin1Char('"'));
        if (sha256.match(value).hasMatch())
            return value;
    }
    return {};
}

void HubModelDownload::fetch(QNetworkAccessManager* network, const HubFile& file, const QString& modelFolder,
                             const QString& fileName, FileDownload::Progress progress, std::function<void()> verifying,
                             QObject* context, const CancelToken& token, std::function<void(Result<QString>)> done) {
    // Carries the first failure through the checks: each later one runs only while the address is
    // still good.
    Result<QUrl> url = file.url();
    if (url && !FileDownload::isAllowedUrl(url.value()))
        url = Error::failure(QStringLiteral("The %1's download address is not valid.").arg(file.noun),
                             QStringLiteral("refusing a hub download that is not https"));
    if (url) {
        if (std::optional<Error> full = lackOfSpace(modelFolder, file))
            url = *full;
    }
    if (!url) {
        // Posted rather than called, so the caller's `done` doesn't run before fetch() has
        // returned.
        postTo(context, [done = std::move(done), error = url.error()] { done(error); });
        return;
    }
    // Runs once, at once or after the HEAD answer, because it moves its callbacks out. It owns
    // copies of the file's description and names, as fetch() may have returned long before.
    auto download = [network, file, modelFolder, fileName, progress = std::move(progress),
                     verifying = std::move(verifying), context = QPointer<QObject>(context), token,
                     done = std::move(done), url = url.value()](const QString& declared) mutable {
        if (!context)
            return;
        // An aborted HEAD request also ends up here, and this is where its cancellation is
        // answered.
        if (token.isCancelled())
            return done(Error::cancelled());
        auto httpError = [noun = file.noun](int status) {
            return Error::failure(QStringLiteral("The %1 could not be downloaded (HTTP %2).").arg(noun).arg(status),
                                  QStringLiteral("hub httpStatus(%1)").arg(status));
        };
        FileDownload::Options options;
        // A size of 0 means no fixed limit here; then only a declared length bounds the download.
        options.maxBytes = file.size;
        FileDownload::start(
            network, url, options, context.data(), token, std::move(progress), httpError,
            [file, modelFolder, fileName, verifying = std::move(verifying), context, token, declared,
             done = std::move(done)](Result<FileDownload::Downloaded> downloaded) mutable {
                if (!downloaded)
                    return done(downloaded.error());
                QString expected = file.sha256;
                // The configured digest outranks the hub's. Of the hub's, the HEAD answer comes
                // before the headers of the download itself.
                if (expected.isEmpty())
                    expected = declared.isEmpty() ? declaredDigest(downloaded.value().headers) : declared;
                if (expected.isEmpty()) {
                    // The transfer succeeded, so FileDownload has left its file in place and it
                    // must be removed here.
                    QFile::remove(downloaded.value().path);
                    return done(Error::failure(
                        QStringLiteral("The %1's checksum is unknown, so the download wasn't used.").arg(file.noun),
                        QStringLiteral("no configured or declared digest")));
                }
                if (verifying)
                    verifying();
                // Finishes even when cancelled meanwhile (the work removes its file and answers cancelled).
                runToCompletion<Result<QString>>(
                    context.data(),
                    [path = downloaded.value().path, modelFolder, fileName, file, expected, token] {
                        return placeVerified(path, modelFolder, fileName, file, expected, token.flag());
                    },
                    std::move(done));
            });
    };
    // A configured digest makes the extra request needless.
    if (!file.sha256.isEmpty()) {
        download({});
        return;
    }
    // The hub names the file's digest on its redirect to the storage, whose own answer need not repeat it.
    QNetworkRequest request(url.value());
    // Following the redirect would replace the hub's headers with those of the storage, and the
    // digest with them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(60'000);
    QNetworkReply* reply = network->head(request);
    // abort() makes the reply finish, so the handler below still runs and `done` gets its answer.
    token.onCancel(reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, download = std::move(download)]() mutable {
        reply->deleteLater();
        QHash<QByteArray, QByteArray> headers;
        // The reply's error isn't consulted: a failed HEAD only yields no digest, and the download
        // may still declare one.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            headers.insert(name.toLower(), value);
        download(declaredDigest(headers));
    });
}

} // namespace vantrel
