// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/FileDownload.h"

#include "core/BoundedReply.h"
#include "ondevice/R2ModelFetcher.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>

namespace vantrel {

namespace {

// What Qt may hold of an answer before it is written to the file; the rest waits in the socket.
constexpr qint64 readBufferBytes = 1 << 20;

// One transfer: the reply, its file and its inactivity timer, settled exactly once. It deletes itself (and
// with it the reply and the timer) after settling, which also drops every connection made with it as context.
struct Transfer : QObject {
    QNetworkReply* reply = nullptr;
    QFile file;
    QTimer idle{this};
    bool settled = false;
    qint64 limit = 0; ///< the most bytes the file may take; 0 when unbounded
    qint64 written = 0;
    std::function<void(Result<FileDownload::Downloaded>)> done;

    void settle(Result<FileDownload::Downloaded> result) {
        if (settled)
            return;
        settled = true;
        idle.stop();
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

    /// Writes what arrived; false once the transfer has settled (too long, or the disk refused it).
    bool write(const QByteArray& data);
};

Error transferError(const QString& detail) {
    return Error::failure(QStringLiteral("The download failed. Check the network connection and try again."), detail);
}

// A download that cannot be written is a disk problem, not a network one.
Error saveError(const QFile& file) {
    return Error::failure(
        QStringLiteral("The download could not be saved: the disk may be full. Free some space, then retry."),
        file.errorString());
}

Error oversizeError(qint64 limit) {
    return Error::failure(QStringLiteral("The server sent more than the expected %1, so the download was stopped and "
                                         "nothing of it was kept. Try again later.")
                              .arg(R2ModelFetcher::byteCountText(limit)),
                          QStringLiteral("more than %1 bytes").arg(limit));
}

bool Transfer::write(const QByteArray& data) {
    if (limit > 0 && written + data.size() > limit) {
        settle(oversizeError(limit));
        return false;
    }
    if (file.write(data) != data.size()) {
        settle(saveError(file));
        return false;
    }
    written += data.size();
    return true;
}

/// The declared length of an answer whose bytes are stored as they come (not decoded from a compression).
std::optional<qint64> declaredLength(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    bool known = false;
    const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (!known || length < 0 || !(encoding.isEmpty() || encoding == "identity"))
        return std::nullopt;
    return length;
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
    // Follows redirects to https (or within loopback), never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (auto header = options.headers.begin(); header != options.headers.end(); ++header)
        request.setRawHeader(header.key(), header.value());
    QNetworkReply* reply = network->get(request);
    reply->setParent(transfer);
    reply->setReadBufferSize(readBufferBytes);
    transfer->reply = reply;
    transfer->limit = options.maxBytes;

    transfer->idle.setSingleShot(true);
    transfer->idle.setInterval(options.inactivityTimeoutMs);
    QObject::connect(&transfer->idle, &QTimer::timeout, transfer, [transfer, timeout = options.inactivityTimeoutMs] {
        transfer->settle(transferError(QStringLiteral("no data for %1 ms").arg(timeout)));
    });
    transfer->idle.start();

    QObject::connect(reply, &QNetworkReply::redirected, transfer, [transfer](const QUrl& target) {
        if (!isAllowedUrl(target))
            transfer->settle(transferError(QStringLiteral("refusing a redirect that is not https")));
    });
    // A declared length bounds the file too, and one longer than the pinned size cannot be the pinned file.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, transfer, [transfer] {
        const std::optional<qint64> declared = declaredLength(*transfer->reply);
        if (!declared || !isSuccess(*transfer->reply))
            return;
        if (transfer->limit > 0 && *declared > transfer->limit)
            return transfer->settle(oversizeError(transfer->limit));
        if (transfer->limit == 0 || *declared < transfer->limit)
            transfer->limit = *declared;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, transfer, [transfer, httpStatusError] {
        transfer->idle.start();
        // An error answer is known by its status; its body is not worth reading.
        if (!isSuccess(*transfer->reply)) {
            const int status = transfer->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            return transfer->settle(httpStatusError(status));
        }
        (void)transfer->write(transfer->reply->readAll());
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, transfer, [transfer, progress](qint64 received, qint64 total) {
            transfer->idle.start();
            // Only a declared length counts; Qt reports the received size as the total at the end of a chunked answer.
            const int status = transfer->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool declared = transfer->reply->hasRawHeader("Content-Length");
            if (progress && declared && total > 0 && (status == 0 || (status >= 200 && status < 300)))
                progress(received, total);
        });
    QObject::connect(reply, &QNetworkReply::finished, transfer, [transfer, httpStatusError] {
        QNetworkReply* reply = transfer->reply;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            transfer->settle(httpStatusError(status.toInt()));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            transfer->settle(transferError(reply->errorString()));
            return;
        }
        if (!transfer->write(reply->readAll()))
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
