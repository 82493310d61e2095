// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/FileDownload.h"

#include "core/BoundedReply.h"
#include "core/NetworkFailure.h"
#include "ondevice/R2ModelFetcher.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>

#include <limits>

namespace vantrel {

namespace {

// One transfer: the reply and its file, settled exactly once. It deletes itself (and with it the reply and its
// bounds) after settling, which also drops every connection made with it as context.
struct Transfer : QObject {
    QNetworkReply* reply = nullptr;
    BoundedReply* bounded = nullptr;
    QFile file;
    bool settled = false;
    std::function<void(Result<FileDownload::Downloaded>)> done;

    ~Transfer() override {
        // Destroyed with its context before settling (the application quits): nothing is left half written.
        if (settled)
            return;
        if (reply) {
            reply->disconnect();
            reply->abort();
        }
        file.close();
        file.remove();
    }

    void settle(Result<FileDownload::Downloaded> result) {
        if (settled)
            return;
        settled = true;
        file.close();
        if (!result.ok() && !file.fileName().isEmpty())
            file.remove();
        if (reply) {
            reply->disconnect();
            reply->abort();
        }
        done(std::move(result));
        deleteLater();
    }

    /// Writes what arrived; false once the transfer has settled because the disk refused it.
    bool writeArrived();
};

Error transferError(const QString& detail) {
    return Error::failure(QStringLiteral("The download failed. Check the network connection and try again."), detail);
}

/// Only a failure of the connection asks the clinician to check it; a server or a proxy that failed is named.
Error transferError(const QNetworkReply& reply) {
    if (isConnectionFault(reply))
        return transferError(reply.errorString());
    const Error failure = networkFailure(reply, QStringLiteral("The server at %1").arg(reply.url().host()));
    return Error::failure(QStringLiteral("The download failed. ") + failure.message +
                              (namesTheNextStep(reply) ? QString() : QStringLiteral(" Try again later.")),
                          failure.detail);
}

// A download that cannot be written is a disk problem, not a network one.
Error saveError(const QFile& file) {
    return Error::failure(
        QStringLiteral("The download could not be saved: the disk may be full. Free some space, then retry."),
        file.errorString());
}

// The network works: the server sent the download on to where this application does not follow.
Error redirectError(const QUrl& url, const QString& detail) {
    return Error::failure(QStringLiteral("The download from %1 was redirected to an address that is not https, so it "
                                         "was refused and nothing was downloaded. Check the download address in the "
                                         "settings, or try again later.")
                              .arg(url.host()),
                          detail);
}

Error oversizeError(qint64 limit) {
    return Error::failure(QStringLiteral("The server sent more than the expected %1, so the download was stopped and "
                                         "nothing of it was kept. Try again later.")
                              .arg(R2ModelFetcher::byteCountText(limit)),
                          QStringLiteral("more than %1 bytes").arg(limit));
}

Error tooSlowError(const FileDownload::Options& options, const QString& detail) {
    return Error::failure(
        QStringLiteral("The download is too slow (under %1 a second for %2 s), so it was stopped. "
                       "Check the network connection, then retry.")
            .arg(QString::number(double(options.minimumBytesPerSecond) / 1e3, 'g', 3) + QStringLiteral(" kB"))
            .arg(options.inactivityTimeoutMs / 1000.0),
        detail);
}

bool Transfer::writeArrived() {
    const QByteArray data = bounded->read();
    if (file.write(data) != data.size()) {
        settle(saveError(file));
        return false;
    }
    return true;
}

bool isSuccess(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
}

} // namespace

bool FileDownload::isAllowedUrl(const QUrl& url) { return BoundedReply::isAllowedUrl(url); }

void FileDownload::start(QNetworkAccessManager* network, const QUrl& url, const Options& options, QObject* context,
                         const CancelToken& token, Progress progress, HttpStatusError httpStatusError,
                         std::function<void(Result<Downloaded>)> done) {
    auto* transfer = new Transfer;
    if (context)
        transfer->setParent(context);
    transfer->done = [context = QPointer<QObject>(context), done = std::move(done)](Result<Downloaded> result) {
        if (context)
            postTo(context.data(), [done, result = std::move(result)]() { done(result); });
    };
    if (!isAllowedUrl(url)) {
        transfer->settle(
            transferError(QStringLiteral("refusing a download that is not https: %1").arg(url.toString())));
        return;
    }
    transfer->file.setFileName(
        QDir(options.folder.isEmpty() ? QDir::tempPath() : options.folder)
            .filePath(filePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        transfer->settle(saveError(transfer->file));
        return;
    }

    QNetworkRequest request(url);
    // A model download carries no secret: it follows the host's redirects to its storage, over https only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    BoundedReply::askUncompressed(request);
    QNetworkReply* reply = network->get(request);
    reply->setParent(transfer);
    transfer->reply = reply;
    // However long a large file takes, it may keep coming; an error answer is known by its status alone.
    transfer->bounded = BoundedReply::attach(
        reply, {.maxBytes = options.maxBytes > 0 ? options.maxBytes : std::numeric_limits<qint64>::max(),
                .deadline = std::nullopt,
                .inactivity = std::chrono::milliseconds(options.inactivityTimeoutMs),
                .maxErrorBytes = 0,
                .redirects = BoundedReply::Redirects::anyHttps,
                .minimumBytesPerSecond = options.minimumBytesPerSecond});

    QObject::connect(reply, &QNetworkReply::readyRead, transfer, [transfer] { (void)transfer->writeArrived(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, transfer,
                     [transfer, progress](qint64 received, qint64 total) {
                         // Only a declared length is a total; the reply names the received size as the total at the
                         // end of a chunked answer.
                         const bool declared = transfer->reply->hasRawHeader("Content-Length");
                         if (progress && (!declared || total > 0) && isSuccess(*transfer->reply))
                             progress(received, declared ? total : -1);
                     });
    QObject::connect(reply, &QNetworkReply::finished, transfer, [transfer, httpStatusError, url, options] {
        QNetworkReply* reply = transfer->reply;
        if (const auto& refusal = transfer->bounded->refusal()) {
            switch (refusal->kind) {
            case BoundedReply::Refusal::Kind::tooLarge:
                return transfer->settle(oversizeError(transfer->bounded->budget()));
            case BoundedReply::Refusal::Kind::redirected:
                return transfer->settle(redirectError(url, refusal->detail));
            case BoundedReply::Refusal::Kind::inactivity:
                return transfer->settle(tooSlowError(options, refusal->detail));
            case BoundedReply::Refusal::Kind::deadline:
                return transfer->settle(transferError(refusal->detail));
            }
        }
        if (!isSuccess(*reply)) {
            transfer->settle(httpStatusError(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            transfer->settle(transferError(*reply));
            return;
        }
        if (!transfer->writeArrived())
            return;
        if (!transfer->file.flush()) {
            transfer->settle(saveError(transfer->file));
            return;
        }
        Downloaded downloaded{transfer->file.fileName(), {}};
        for (const auto& [name, value] : reply->rawHeaderPairs())
            downloaded.headers.insert(name.toLower(), value);
        transfer->settle(std::move(downloaded));
    });
    token.onCancel(transfer, [transfer] { transfer->settle(Error::cancelled()); });
}

} // namespace vantrel
