// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/R2ModelFetcher.h"

#include "core/Format.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/ArchiveUnpacker.h"
#include "ondevice/FileDigest.h"
#include "ondevice/FileDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <memory>

// Fetches a model archive over the network and puts the folder it holds in place under a
// destination folder. A fetch claims the destination's lock, downloads, checks the SHA-256 digest,
// unpacks beside the target and swaps the folders by renaming. The steps are chained through
// callbacks that share one FetchRun, and the slow ones, hashing and unpacking, run in the
// background. A failure or a cancellation noticed at a step ends the run through the same finish
// call as success does, so cleanup stands in one place. The remaining functions make the source
// URL and the progress and error texts.
VANTREL_LOG_CATEGORY(lcR2ModelFetcher, "R2ModelFetcher")

namespace vantrel {

namespace {

QString newUuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// What one fetch carries from step to step; the archive and the unpack folder are removed on every way out.
struct FetchRun {
    R2ModelFetcher::ModelSource source;
    QString destination;
    R2ModelFetcher::Progress progress;
    QString name;
    // Becomes null when the object is destroyed, so a late step does not get a dangling pointer.
    QPointer<QObject> context;
    CancelToken token;
    std::function<void(Result<void>)> done;
    R2ModelFetcher::Options options;
    // This path and the next stay empty until there is something to remove; finish skips an empty
    // one.
    QString archivePath;
    QString unpackFolder;
    std::shared_ptr<QLockFile> lock; ///< the destination's, while this fetch holds it

    void report(std::optional<double> fraction, const QString& text) const {
        if (progress)
            progress(fraction, text);
    }

    // The end of a run, to be called once, since each call runs done. The order matters: the files
    // go while the lock is still held, so another fetch does not meet them half removed, and the
    // lock is released before done, so that done can start a new fetch into the same destination.
    void finish(Result<void> result) {
        if (!archivePath.isEmpty())
            QFile::remove(archivePath);
        if (!unpackFolder.isEmpty())
            QDir(unpackFolder).removeRecursively();
        lock.reset();
        done(std::move(result));
    }
};

constexpr QLatin1StringView unpackPrefix(".vantrel-model-");
constexpr qsizetype shownDetailLength = 160;

// Recognises the names a fetch gives its temporary entries. The set-aside copy is matched by
// containment because its name begins with the model folder's own name: "m" becomes "m.old-" and a
// UUID. A model folder whose name held ".old-" would be deleted as a leftover.
bool isStaging(const QString& name) {
    return name.startsWith(FileDownload::filePrefix) || name.startsWith(unpackPrefix) ||
           name.contains(QLatin1String(".old-"));
}

constexpr int lockRetryMs = 250;

// A fetch that was killed leaves its download, unpack folder or set-aside copy in the destination (gigabytes
// with a real model). Only the holder of the destination's lock fetches there, so what it finds is stale; a
// lock whose process has died is taken over. Null while another fetch holds the lock.
std::shared_ptr<QLockFile> claimDestination(const QString& destination) {
    auto lock = std::make_shared<QLockFile>(QDir(destination).filePath(QStringLiteral(".vantrel-fetch.lock")));
    // A wait of 0 makes this one attempt that returns at once; the waiting is done by the caller's
    // timer, which leaves the thread free.
    if (!lock->tryLock(0))
        return nullptr;
    const QDir folder(destination);
    // Hidden entries must be listed, because the unpack folder's name starts with a dot.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isStaging(entry.fileName()))
            continue;
        // A link to a folder also counts as a folder, so links are sorted out here: the link
        // itself is removed and what it points to is left alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
        qCInfo(lcR2ModelFetcher, "Removed a stale download leftover: %s", qPrintable(entry.fileName()));
    }
    return lock;
}

// Blocking work of a step; it always answers, so that the run can clean up even when cancelled meanwhile.
void inBackground(const std::shared_ptr<FetchRun>& run, std::function<Result<void>(const std::atomic_bool*)> work,
                  std::function<void(Result<void>)> next) {
    // The work gets the token's flag so that it can stop early; its result still reaches the next
    // step, which decides how the run ends.
    runToCompletion<Result<void>>(
        run->context.data(), [work = std::move(work), cancelled = run->token.flag()] { return work(cancelled); },
        std::move(next));
}

// Puts `unpacked` at `target`: an old copy is moved aside first and put back when the move fails.
Result<void> replaceFolder(const QString& unpacked, const QString& target) {
    const QString aside = target + QStringLiteral(".old-") + newUuidText();
    // exists() follows links and says no for one whose target is gone. The second test catches
    // that case, as such a link would still occupy the name.
    const bool hadOld = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    if (hadOld && !QFile::rename(target, aside))
        return Error::failure(QStringLiteral("The old model could not be replaced."),
                              QStringLiteral("cannot move %1 aside").arg(target));
    if (!QFile::rename(unpacked, target)) {
        // Puts the earlier model back under its name, so that a failed swap does not cost the user
        // a working copy.
        if (hadOld)
            QFile::rename(aside, target);
        return Error::failure(QStringLiteral("The model could not be put in place."),
                              QStringLiteral("cannot move the unpacked folder to %1").arg(target));
    }
    // The old copy is deleted only now that the new one is in place. The result of the removal is
    // not checked; a copy that stays behind has a name the next claim of this destination clears
    // away.
    if (hadOld) {
        QFileInfo old(aside);
        if (old.isDir() && !old.isSymLink())
            QDir(aside).removeRecursively();
        else
            QFile::remove(aside);
    }
    return {};
}

// The speech and local models share their folder: a fetch waits for the one holding its lock, in this process or
// another, rather than fetching beside it.
void whenDestinationClaimed(const std::shared_ptr<FetchRun>& run, std::function<void()> next) {
    // Tested again on each retry, so a waiting fetch that is cancelled ends at its next attempt,
    // without ever holding the lock.
    if (run->token.isCancelled())
        return run->finish(Error::cancelled());
    // Kept in the run, so the lock lasts through all later steps until finish releases it.
    run->lock = claimDestination(run->destination);
    if (run->lock)
        return next();
    run->report(std::nullopt, QStringLiteral("Waiting for another model download to finish\u2026"));
    // Each retry comes from the event loop rather than from a nested call, so a long wait does not
    // deepen the stack. The timer is bound to the context object and does not fire once that is
    // gone.
    QTimer::singleShot(lockRetryMs, run->context.data(),
                       [run, next = std::move(next)]() mutable { whenDestinationClaimed(run, std::move(next)); });
}

void download(QNetworkAccessManager* network, const std::shared_ptr<FetchRun>& run) {
    run->report(0.0, QStringLiteral("Downloading %1\u2026 0%").arg(run->name));

    FileDownload::Options downloadOptions;
    downloadOptions.inactivityTimeoutMs = run->options.inactivityTimeoutMs;
    downloadOptions.maxBytes = run->options.maxArchiveBytes;
    // Staged in the destination, where the next fetch finds it if this one is killed.
    downloadOptions.folder = run->destination;
    auto onProgress = [run](qint64 received, qint64 total) {
        run->report(R2ModelFetcher::downloadFraction(received, total),
                    R2ModelFetcher::downloadProgressText(run->name, received, total));
    };
    auto httpError = [](int status) { return R2ModelFetcher::FetchError::httpStatus(status).toError(); };
    FileDownload::start(
        network, run->source.url, downloadOptions, run->context.data(), run->token, onProgress, httpError,
        [run](Result<FileDownload::Downloaded> downloaded) {
            if (!downloaded)
                return run->finish(downloaded.error());
            // Stored before the cancellation test, because finish removes only an archive whose
            // path it knows.
            run->archivePath = downloaded.value().path;
            if (run->token.isCancelled())
                return run->finish(Error::cancelled());
            run->report(std::nullopt, QStringLiteral("Verifying\u2026"));
            // The step's result carries only success or an error, so the digest travels beside it:
            // the background work writes it, and the next step reads it after that work has ended.
            auto digest = std::make_shared<QString>();
            inBackground(
                run,
                [run, digest](const std::atomic_bool* cancelled) -> Result<void> {
                    auto hex = FileDigest::sha256Hex(run->archivePath, cancelled);
                    if (!hex)
                        return hex.error();
                    *digest = hex.value();
                    return {};
                },
                [run, digest](Result<void> verified) {
                    if (!verified)
                        return run->finish(verified.error());
                    // Exact comparison: the configured digest must be the lower-case form.
                    if (*digest != run->source.sha256)
                        return run->finish(R2ModelFetcher::FetchError::checksumMismatch().toError());
                    // Cancellation may have come after the hashing ended; testing again avoids
                    // starting a long unpacking for nothing.
                    if (run->token.isCancelled())
                        return run->finish(Error::cancelled());
                    run->report(std::nullopt, QStringLiteral("Extracting %1\u2026").arg(run->name));
                    // Unpacked next to the destination, so that the final move is a rename on one file system.
                    run->unpackFolder = QDir(run->destination).filePath(unpackPrefix + newUuidText());
                    if (!QDir().mkpath(run->unpackFolder))
                        return run->finish(Error::failure(QStringLiteral("The model could not be unpacked."),
                                                          QStringLiteral("cannot create %1").arg(run->unpackFolder)));
                    inBackground(
                        run,
                        [run](const std::atomic_bool* cancelled) -> Result<void> {
                            Result<void> unpacked = ArchiveUnpacker::unpack(run->archivePath, run->unpackFolder,
                                                                            run->options.maxUnpackedBytes, cancelled);
                            // A cancellation is passed on as it is, so that callers can still tell
                            // it from a failure; other errors become an extraction failure that
                            // keeps their detail.
                            if (!unpacked && !unpacked.error().isCancellation())
                                return R2ModelFetcher::FetchError::extractionFailed(unpacked.error().detail).toError();
                            return unpacked;
                        },
                        [run](Result<void> unpacked) {
                            if (!unpacked)
                                return run->finish(unpacked.error());
                            const QString unpackedFolder = QDir(run->unpackFolder).filePath(run->source.repoFolder);
                            const QFileInfo folder(unpackedFolder);
                            // The archive must hold a real folder with the model's name at its
                            // top. A link is refused: renaming would move just the link, while its
                            // target might lie in the unpack folder that finish deletes.
                            if (!folder.isDir() || folder.isSymLink())
                                return run->finish(R2ModelFetcher::FetchError::missingAfterExtract().toError());
                            // The last point at which a cancellation counts; once the swap below
                            // has begun, it runs to its end.
                            if (run->token.isCancelled())
                                return run->finish(Error::cancelled());
                            const QString target = QDir(run->destination).filePath(run->source.repoFolder);
                            if (Result<void> placed = replaceFolder(unpackedFolder, target); !placed)
                                return run->finish(placed.error());
                            qCInfo(lcR2ModelFetcher, "Fetched model from R2 into %s", qPrintable(target));
                            // Success also goes through finish, which deletes the archive and what
                            // is left of the unpack folder. The model itself has already been
                            // moved out.
                            run->finish({});
                        });
                });
        });
}

} // namespace

R2ModelFetcher::ModelSource R2ModelFetcher::ModelSource::onDownloadHost(const QString& origin, const QString& folder,
                                                                        const QString& sha256) {
    QUrl url(origin);
    // One arg call fills both places: a folder named "m" gives "/models/m/v1/m.zip". A path
    // already in the origin is replaced, not extended.
    url.setPath(QStringLiteral("/models/%1/v1/%1.zip").arg(folder));
    return {url, sha256, folder};
}

R2ModelFetcher::ModelSource R2ModelFetcher::ModelSource::speechModel(const Settings& settings, const QString& folder) {
    return onDownloadHost(settings.value(SettingsKeys::downloadHost), folder,
                          settings.value(SettingsKeys::speechModelArchiveSha256));
}

QString R2ModelFetcher::FetchError::description() const {
    switch (m_code) {
    case Code::httpStatus:
        return QStringLiteral("The model server returned HTTP %1.").arg(m_status);
    case Code::extractionFailed:
        // Shortened for display only; debugText gives the detail in full.
        return QStringLiteral("The model archive couldn't be unpacked: ") +
               format::middleElided(m_detail, shownDetailLength);
    case Code::checksumMismatch:
        return QStringLiteral("The downloaded model failed its checksum, so it wasn't used.");
    case Code::missingAfterExtract:
        break;
    }
    return QStringLiteral("The model archive unpacked but didn't contain the expected files.");
}

QString R2ModelFetcher::FetchError::debugText() const {
    switch (m_code) {
    case Code::httpStatus:
        return QStringLiteral("httpStatus(%1)").arg(m_status);
    case Code::extractionFailed:
        return QStringLiteral("extractionFailed(%1)").arg(m_detail);
    case Code::checksumMismatch:
        return QStringLiteral("checksumMismatch");
    case Code::missingAfterExtract:
        break;
    }
    return QStringLiteral("missingAfterExtract");
}

QString R2ModelFetcher::byteCountText(qint64 bytes) {
    // Decimal units, not powers of 1024: 2,500,000,000 bytes read "2.50 GB" and 45,300,000 read
    // "45.3 MB".
    if (bytes >= 1'000'000'000)
        return format::c("%.2f GB", double(bytes) / 1e9);
    return format::c("%.1f MB", double(bytes) / 1e6);
}

std::optional<double> R2ModelFetcher::downloadFraction(qint64 received, qint64 expected) {
    // An unknown total gives no fraction rather than 0, and the test also keeps the division below
    // from a zero divisor.
    if (expected <= 0)
        return std::nullopt;
    return double(received) / double(expected);
}

QString R2ModelFetcher::downloadProgressText(const QString& name, qint64 received, qint64 expected) {
    if (expected <= 0)
        return QStringLiteral("Downloading %1\u2026 %2").arg(name, byteCountText(received));
    // Rounded to the nearest whole number, so 999 of 1,000 bytes already shows 100%. With
    // 1,250,000,000 of 2,500,000,000 received, the text ends in "50% of 2.50 GB".
    const long percent = std::lround(double(received) / double(expected) * 100.0);
    return QStringLiteral("Downloading %1\u2026 %2% of %3")
        .arg(name, QString::number(percent), byteCountText(expected));
}

void R2ModelFetcher::fetchModel(QNetworkAccessManager* network, const ModelSource& source, const QString& destination,
                                Progress progress, const QString& name, QObject* context, const CancelToken& token,
                                std::function<void(Result<void>)> done, Options options) {
    // The values must follow the order of FetchRun's fields. The three empty ones are the archive
    // path, the unpack folder and the lock, so a run that ends early has nothing to clean up.
    auto run = std::make_shared<FetchRun>(
        FetchRun{source, destination, std::move(progress), name, context, token, std::move(done), options, {}, {}, {}});
    // Has to come before the claim, since the lock file lies inside this folder. A folder that
    // already exists counts as success.
    if (!QDir().mkpath(destination)) {
        postTo(context, [run] {
            run->finish(Error::failure(QStringLiteral("The model folder could not be created."),
                                       QStringLiteral("cannot create %1").arg(run->destination)));
        });
        return;
    }
    whenDestinationClaimed(run, [network, run] { download(network, run); });
}

} // namespace vantrel
